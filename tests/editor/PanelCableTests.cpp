// Carrying cables between the patch panel's jacks, Alt-click and the jack menu, with synthetic
// mouse events on a real processor and panel.

#include "PanelViewTestSupport.h"
#include "ValueBox.h"

namespace
{
// Adds to PanelFixture the gestures and readouts that the cable tests share. Each one works
// through the fixture's mouse driver, view and processor, so it needs all three alive.
struct PanelCables : PanelFixture
{
    // Presses on one jack, drags over to another point in a few moves and releases there.
    void carry (juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = MouseDriver::left())
    {
        // The press and every drag carry the same modifiers. The drags land at a quarter, half,
        // three quarters and all of the way. For example, from (100,100) to (200,140) they land at
        // (125,110), (150,120), (175,130) and (200,140), so the last drag already sits on the
        // target before the release.
        mouse->down (from, mods);
        for (int i = 1; i <= 4; ++i)
        {
            mouse->drag (from + (to - from) * ((float) i / 4.0f), mods);
            // Each tick moves the fixture's clock on by 16 ms, so the panel's per-frame work runs
            // between the moves as it would with a real timer.
            tick();
        }
        mouse->up (to, mods);
    }

    // Jack ids are turned into their view positions, so this carries from one jack's centre to
    // another's.
    void carry (const char* from, const char* to) { carry (jackPoint (from), jackPoint (to)); }

    void altClick (const char* id)
    {
        // A left click with Alt held, at the jack's centre.
        mouse->click (jackPoint (id), MouseDriver::left (juce::ModifierKeys::altModifier));
    }

    // The list as "src>dst:colour" entries, which read well in a failure message.
    std::vector<std::string> patch() const
    {
        std::vector<std::string> out;
        // An index outside the jack table prints as its number, so malformed entries still read.
        // For example, a cable from 99 to freq_in prints as "99>freq_in:red".
        const auto name = [] (int j)
        { return j >= 0 && j < numJacks ? std::string (jackInfos[j].id) : std::to_string (j); };
        // Entries keep the order of processor.cables, so every comparison against a Patch also
        // checks that order.
        for (const auto& c : processor.cables)
            out.push_back (name (c.src) + ">" + name (c.dst) + ":" + c.color.toStdString());
        return out;
    }

    juce::PopupMenu::Item* findItem (juce::PopupMenu& menu, const juce::String& text)
    {
        // The iterator is not recursive, so only top-level items are searched and items inside the
        // colour submenu are never found. The pointer returned refers into the menu and stays
        // valid only while that menu is alive and unchanged.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == text)
                return &it.getItem();
        // No top-level item carries exactly this text.
        return nullptr;
    }
};

using Patch = std::vector<std::string>;

// The menu that right-clicking opened, fed with keys as a user would press them.
void pressKeysInOpenMenu (std::initializer_list<int> keys)
{
    // The frontmost modal component is looked up again for each key, because a key such as Return
    // closes the menu.
    for (const int key : keys)
    {
        // Index 0 is the topmost modal component, which here is the menu that the right click
        // opened.
        auto* menu = juce::ModalComponentManager::getInstance()->getModalComponent (0);
        ASSERT_NE (menu, nullptr);
        // The key goes straight to the menu's keyPressed, so keyboard focus plays no part.
        menu->keyPressed (juce::KeyPress (key));
    }
    // Messages are pumped only once, after the last key, so whatever the chosen item sets off has
    // run before the caller reads the patch.
    pumpMessages (100);
}
} // namespace

// Every other test aims at jackPoint positions. If a jack's centre also hit a knob, a press meant
// for the jack could turn the knob instead.
TEST_F (PanelCables, JacksUsedHereLieAwayFromEveryKnob)
{
    for (int j = 0; j < numJacks; ++j)
    {
        // The jack's id is streamed into the failure message to name the jack that failed.
        EXPECT_EQ (view->findKnobAt (jackPoint (j)), -1) << jackInfos[j].id;
        EXPECT_EQ (view->findJackAt (jackPoint (j)), j) << jackInfos[j].id;
    }
}

TEST_F (PanelCables, ACarriedCableRunsFromTheOutputWhicheverEndItStartedAt)
{
    // The first new cable of a fresh fixture takes red.
    carry ("mg_tri_out", "total_in");
    EXPECT_EQ (patch(), (Patch { "mg_tri_out>total_in:red" }));
    // The carry starts at an input, yet the entry is stored output first. The second new cable
    // takes blue.
    carry ("lpf_cut_in", "eg1_out");
    EXPECT_EQ (patch(), (Patch { "mg_tri_out>total_in:red", "eg1_out>lpf_cut_in:blue" }));
    EXPECT_FALSE (view->isCarryingCable());

    // The drawn cables follow, output end first.
    ASSERT_EQ (view->cableRopes().size(), 2u);
    // Rope order follows the processor's list, so index 1 is the cable added second.
    EXPECT_EQ (view->cableRopes()[1].src, findJack ("eg1_out"));
    EXPECT_EQ (view->cableRopes()[1].dst, findJack ("lpf_cut_in"));
}

TEST_F (PanelCables, ReleasesThatFindNoJackOfTheOtherDirectionLeaveNoCable)
{
    // A point that the EventsAwayFromEveryKnobAndJack test asserts lies on no knob and no jack.
    const juce::Point<float> emptyPanel { 560.0f, 300.0f };
    struct Case
    {
        const char* from;
        juce::Point<float> to;
    };
    const Case cases[] = {
        { "mg_tri_out", jackPoint ("mg_tri_out") }, // its own jack
        { "mg_tri_out", jackPoint ("eg1_out") },    // another output
        { "total_in", jackPoint ("freq_in") },      // another input
        { "total_in", emptyPanel },
    };
    // No case adds a cable, so each one starts from the empty patch left by the one before.
    for (const auto& c : cases)
    {
        carry (jackPoint (c.from), c.to);
        EXPECT_TRUE (processor.cables.empty()) << c.from;
        EXPECT_FALSE (view->isCarryingCable());
        // After the release, the hover target is cleared as well as the carried cable.
        EXPECT_EQ (view->hoveredJack(), -1);
    }

    // A cable pulled out and dropped nowhere stays unplugged.
    processor.setCables ({ cable ("eg2_rev_out", "gain_in", "green"), cable ("mg_sq_out", "freq_in") });
    // Pressing the patched input pulls its cable out, and dropping it on the empty panel removes
    // it. The other cable keeps its place.
    carry (jackPoint ("gain_in"), emptyPanel);
    EXPECT_EQ (patch(), (Patch { "mg_sq_out>freq_in:red" }));
}

TEST_F (PanelCables, PressingAPatchedJackPullsItsLastCableOutAtOnce)
{
    // mg_tri_out has two cables here. The later one in the list, to freq_in and coloured green, is
    // the one taken.
    processor.setCables ({ cable ("mg_tri_out", "total_in", "blue"), cable ("mg_tri_out", "freq_in", "green"),
                           cable ("eg1_out", "hpf_cut_in", "white") });
    mouse->down (jackPoint ("mg_tri_out"));
    EXPECT_TRUE (view->isCarryingCable());
    EXPECT_EQ (patch(), (Patch { "mg_tri_out>total_in:blue", "eg1_out>hpf_cut_in:white" }))
        << "the output's last cable leaves the patch on the press";
    // While a cable is carried, it is not among the drawn ropes.
    EXPECT_EQ (view->cableRopes().size(), 2u);
    // The held cable's input end stays in freq_in, so only outputs count as targets. gain_in is an
    // input.
    mouse->drag (jackPoint ("gain_in"));
    EXPECT_EQ (view->hoveredJack(), -1) << "an input is no target for a cable whose input end stays plugged";
    mouse->drag (jackPoint ("mg_sq_out"));
    EXPECT_EQ (view->hoveredJack(), findJack ("mg_sq_out"));
    mouse->up (jackPoint ("mg_sq_out"));
    // The re-plugged cable is appended at the end of the list, not put back at its old index.
    EXPECT_EQ (patch(), (Patch { "mg_tri_out>total_in:blue", "eg1_out>hpf_cut_in:white", "mg_sq_out>freq_in:green" }))
        << "re-plugged at another output, keeping its colour";
}

TEST_F (PanelCables, PullingOutAtEitherEndMovesThatEnd)
{
    struct Case
    {
        const char* grab;
        const char* dropOn;
        Patch expected;
    };
    // In each case, the grabbed jack's end moves and the other end stays. Even when the cable is
    // put back where it was, it moves to the end of the list, after the mg_sq_out cable.
    const Case cases[] = {
        { "mg_tri_out", "eg1_out", { "mg_sq_out>freq_in:red", "eg1_out>total_in:yellow" } },
        { "total_in", "ext_sig_in", { "mg_sq_out>freq_in:red", "mg_tri_out>ext_sig_in:yellow" } },
        { "total_in", "total_in", { "mg_sq_out>freq_in:red", "mg_tri_out>total_in:yellow" } }, // put back
    };
    for (const auto& c : cases)
    {
        // The patch is reset for every case, since each case changes it.
        processor.setCables ({ cable ("mg_tri_out", "total_in", "yellow"), cable ("mg_sq_out", "freq_in") });
        mouse->down (jackPoint (c.grab));
        // The first drag leaves the grabbed jack by (40,60) px, so even the put-back case leaves
        // its jack and returns rather than just clicking.
        mouse->drag (jackPoint (c.grab).translated (40.0f, 60.0f));
        mouse->drag (jackPoint (c.dropOn));
        mouse->up (jackPoint (c.dropOn));
        EXPECT_EQ (patch(), c.expected) << c.grab << " to " << c.dropOn;
    }
}

TEST_F (PanelCables, AnInputKeepsOneCable)
{
    // The view draws all three cables, even though two of them share one input.
    processor.setCables (
        { cable ("mg_tri_out", "lpf_cut_in", "blue"), cable ("eg1_out", "gain_in"),
          cable ("kbd_cv_out", "lpf_cut_in", "white") }); // the same input twice, as a preset may have it
    EXPECT_EQ (view->cableRopes().size(), 3u);
    // Both cables into lpf_cut_in go. The new cable takes red, as the first new cable of this
    // fixture.
    carry ("eg2_rev_out", "lpf_cut_in");
    EXPECT_EQ (patch(), (Patch { "eg1_out>gain_in:red", "eg2_rev_out>lpf_cut_in:red" }));
    ASSERT_EQ (view->cableRopes().size(), 2u);
    // The new cable's rope comes last, after the surviving gain_in cable.
    EXPECT_EQ (view->cableRopes()[1].src, findJack ("eg2_rev_out"));
}

TEST_F (PanelCables, ADroppedCableSwingsOnFromTheShapeItHadInTheHand)
{
    // Carried from either end, the plugged cable's point 0 lies at its output; its loose end is
    // still where the mouse let go (a fresh rest shape would end at the plug's top).
    for (const bool fromOutput : { true, false })
    {
        // Each pass starts from an empty patch, so both passes begin the same way.
        processor.setCables ({});
        const char* output = "eg2_rev_out";
        const char* input = "lpf_cut_in";
        carry (fromOutput ? output : input, fromOutput ? input : output);
        ASSERT_EQ (view->cableRopes().size(), 1u);
        const auto& rope = view->cableRopes()[0].rope;
        // A dropped cable starts at full energy, the same as a freshly built one.
        EXPECT_EQ (rope.energy, 1.0f);
        // The loose end is the one that was carried. Carried from the output, that is the input
        // end at the last point. Otherwise it is point 0.
        const auto loose = fromOutput ? rope.points[Rope::numPoints - 1] : rope.points[0];
        // The carry's last drag and its release both land exactly on the target jack, so the loose
        // end sits within 0.01 px of it.
        EXPECT_LT (loose.getDistanceFrom (jackPoint (fromOutput ? input : output)), 0.01f);
        // Whichever way it was carried, point 0 ends up by the output and the last point by the
        // input.
        EXPECT_LT (rope.points[0].getDistanceFrom (jackPoint (output)), 20.0f) << fromOutput;
        EXPECT_LT (rope.points[Rope::numPoints - 1].getDistanceFrom (jackPoint (input)), 20.0f) << fromOutput;
    }
}

TEST_F (PanelCables, NewCablesTakeTheFiveColoursInTurn)
{
    // Six inputs against five colours, so the sixth new cable wraps round to red.
    const char* inputs[] = { "total_in", "freq_in", "ext_sig_in", "hpf_cut_in", "lpf_cut_in", "gain_in" };
    for (const char* input : inputs)
        carry (input, "mg_tri_out"); // an empty jack starts a new cable
    std::vector<juce::String> colours;
    for (const auto& c : processor.cables)
        colours.push_back (c.color);
    EXPECT_EQ (colours, (std::vector<juce::String> { "red", "blue", "yellow", "green", "white", "red" }));

    // A dropped new cable still used up its colour.
    carry (jackPoint ("eg1_out"), { 560.0f, 300.0f });
    carry ("vca_ctrl_in", "eg1_out");
    EXPECT_EQ (processor.cables.back().color, "yellow");
}

TEST_F (PanelCables, AltClickUnplugsEveryCableOfAJack)
{
    const std::vector<Cable> start { cable ("mg_tri_out", "total_in"), cable ("eg1_out", "freq_in", "blue"),
                                     cable ("mg_tri_out", "gain_in", "green") };
    processor.setCables (start);
    // Only the blue cable uses freq_in. The two mg_tri_out cables stay.
    altClick ("freq_in");
    EXPECT_EQ (patch(), (Patch { "mg_tri_out>total_in:red", "mg_tri_out>gain_in:green" }));
    // An Alt-click on a jack with no cables leaves the patch unchanged.
    altClick ("ext_sig_in");
    EXPECT_EQ (patch(), (Patch { "mg_tri_out>total_in:red", "mg_tri_out>gain_in:green" }));
    // Both of mg_tri_out's cables go at once.
    altClick ("mg_tri_out");
    EXPECT_TRUE (processor.cables.empty());
    EXPECT_TRUE (view->cableRopes().empty());
    EXPECT_FALSE (view->isCarryingCable());
}

TEST_F (PanelCables, BadCableListsDrawWhatTheProcessorKeeps)
{
    // The list holds a cable in the wrong direction, an unknown colour, a second cable into
    // lpf_cut_in, and two indices that name no jack.
    processor.setCables ({ { findJack ("total_in"), findJack ("mg_tri_out"), "red" }, // wrong direction
                           cable ("eg1_out", "lpf_cut_in", "purple"),
                           cable ("mg_sq_out", "lpf_cut_in", "blue"),
                           { 99, findJack ("freq_in"), "red" },
                           { findJack ("eg1_out"), -3, "red" } });
    // The two entries with out-of-range indices get no rope. The wrong-direction entry, the purple
    // one and the blue one are drawn.
    EXPECT_EQ (view->cableRopes().size(), 3u) << "cables naming no jack have nowhere to hang";
    // 300 ticks of 16 ms let the odd ropes swing for 4.8 s of clock before the panel is painted.
    for (int i = 0; i < 300; ++i)
        tick();
    const auto picture = snapshotOf (*view);
    EXPECT_TRUE (picture.isValid());

    // Editing around them works on the list the processor holds.
    carry ("eg2_rev_out", "lpf_cut_in");
    // The malformed entries stay in their places, printed by number.
    EXPECT_EQ (patch(),
               (Patch { "total_in>mg_tri_out:red", "99>freq_in:red", "eg1_out>-3:red", "eg2_rev_out>lpf_cut_in:red" }))
        << "both cables into the input are replaced";
    // The reversed entry names total_in as its source, and Alt-clicking total_in still removes it,
    // leaving three entries.
    altClick ("total_in");
    EXPECT_EQ (processor.cables.size(), 3u);
}

//==============================================================================
TEST_F (PanelCables, CarryingRepaintsTheTargetsAndTheBoxesItLeaves)
{
    const auto source = findJack ("mg_tri_out");
    const auto target = findJack ("freq_in");
    // The value box that the panel lays out for a jack, from its title, its description and the
    // 21.5 px jack radius.
    const auto boxOf = [this] (int jack)
    {
        juce::String description;
        const auto title = describeJack (jack, description);
        const auto p = jackPoint (jack);
        return valueBoxBounds (p.x, p.y, 21.5f, title, description, view->getWidth());
    };
    // The 48 px square round a jack that its ring may cover.
    const auto ringOf = [] (int jack)
    { return juce::Rectangle<float> (0.0f, 0.0f, 48.0f, 48.0f).withCentre (jackPoint (jack)); };

    mouse->move (jackPoint (source));
    EXPECT_EQ (view->hoveredJack(), source);
    // Clearing here means only the press's own repaints are checked.
    repaints.clear();
    mouse->down (jackPoint (source));
    // Pressing an output shows a ring on every possible drop target, so the whole view is
    // repainted.
    EXPECT_TRUE (repaintedAll (view->getLocalBounds().toFloat())) << "every drop target gets its ring";

    repaints.clear();
    // Leaving the source jack hides its value box, and the whole of that box must be repainted.
    mouse->drag (jackPoint (source).translated (30.0f, 60.0f));
    EXPECT_TRUE (repaintedAll (boxOf (source))) << "the source's box goes away whole";

    repaints.clear();
    // Reaching a target repaints both its box and its ring.
    mouse->drag (jackPoint (target));
    EXPECT_EQ (view->hoveredJack(), target);
    EXPECT_TRUE (repaintedAll (boxOf (target)));
    EXPECT_TRUE (repaintedAll (ringOf (target)));

    repaints.clear();
    // 60 px below the target no jack is hit, so its box is cleared again.
    mouse->drag (jackPoint (target).translated (0.0f, 60.0f));
    EXPECT_EQ (view->hoveredJack(), -1);
    EXPECT_TRUE (repaintedAll (boxOf (target)));

    repaints.clear();
    // This is only 2 px further on, and the target is still none.
    mouse->drag (jackPoint (target).translated (0.0f, 62.0f));
    EXPECT_TRUE (repaints.empty()) << "a move that changes no target waits for the timer";
    // The release lands on no jack, so the new cable is dropped.
    mouse->up (jackPoint (target).translated (0.0f, 62.0f));
}

TEST_F (PanelCables, TheCarriedPlugIsRepaintedWhereItWasAndWhereItIs)
{
    const auto& assets = UiAssets::get();
    // Where the carried plug's image and shadow fall for a mouse position.
    const auto plugArea = [&assets] (juce::Point<float> at)
    {
        // The scale at which the carried plug's image is drawn.
        const float s = 0.56f;
        // The plug's base stands below the mouse, lowered by the plug top's height through
        // sinTheta.
        const auto base = at.translated (0.0f, assets.sinTheta * assets.plugTopZ);
        // The plug image is drawn 12 px higher than its base, as if lifted.
        const auto image = juce::Rectangle<float> (base.x - assets.plugAnchorX * s,
                                                   base.y - 12.0f - assets.plugAnchorY * s, assets.plugSize * s,
                                                   assets.plugSize * s);
        // The shadow lies where the panel's light throws that of the plug's middle, 12 px of lift
        // plus half a plug above the surface.
        const auto light = shadowOffset (12.0f / (assets.sinTheta * assets.pxPerUnit * 0.5f) + 0.5f * assets.plugTopZ);
        // The shadow is an 18 by 10 px area. The union is what a move must repaint.
        return image.getUnion (juce::Rectangle<float> (18.0f, 10.0f).withCentre (base.translated (light.x, light.y)));
    };

    // A cable elsewhere leaves mg_sq_out empty, so the press on it starts a new cable.
    processor.setCables ({ cable ("eg1_out", "gain_in") });
    const auto start = jackPoint ("mg_sq_out");
    mouse->down (start);
    juce::Point<float> previous = start;
    // The offsets include a 5 px step, where the old and new areas overlap, and a long jump back
    // across the start.
    for (const auto offset :
         { juce::Point<float> (-60.0f, 40.0f), { -140.0f, 90.0f }, { -145.0f, 92.0f }, { 80.0f, -20.0f } })
    {
        const auto now = start + offset;
        mouse->drag (now);
        // Clearing after the drag checks that the plug is repainted by the tick rather than by the
        // mouse event.
        repaints.clear();
        tick();
        EXPECT_TRUE (repaintedAll (plugArea (previous))) << "old place " << previous.toString();
        EXPECT_TRUE (repaintedAll (plugArea (now))) << "new place " << now.toString();
        previous = now;
    }
    mouse->up (previous);
    // The release removes every drop ring, so the whole view is repainted.
    EXPECT_TRUE (repaintedAll (view->getLocalBounds().toFloat()));
}

//==============================================================================
TEST_F (PanelCables, JackMenuOffersColoursAndUnplugOnlyForPatchedJacks)
{
    // mg_tri_out and total_in are patched. esp_fv_out and kbd_trig_in have no cable.
    processor.setCables ({ cable ("mg_tri_out", "total_in") });
    struct Case
    {
        const char* jack;
        const char* header;
        bool patched;
    };
    for (const auto& c : { Case { "mg_tri_out", "MG TRI OUT", true }, Case { "total_in", "TOTAL IN", true },
                           Case { "esp_fv_out", "ESP FV OUT", false }, Case { "kbd_trig_in", "KBD TRIG IN", false } })
    {
        auto menu = view->buildJackMenu (findJack (c.jack));
        std::vector<juce::String> texts;
        // Patched and unpatched jacks list the same three top-level items. Only the enabled flags
        // differ.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            texts.push_back (it.getItem().text);
        EXPECT_EQ (texts, (std::vector<juce::String> { c.header, "Cable color", "Unplug" })) << c.jack;

        auto* header = findItem (menu, c.header);
        ASSERT_NE (header, nullptr);
        EXPECT_TRUE (header->isSectionHeader);
        auto* colours = findItem (menu, "Cable color");
        ASSERT_NE (colours, nullptr);
        ASSERT_NE (colours->subMenu, nullptr);
        EXPECT_EQ (colours->isEnabled, c.patched) << c.jack;
        auto* unplug = findItem (menu, "Unplug");
        ASSERT_NE (unplug, nullptr);
        EXPECT_EQ (unplug->itemID, qv::jackMenuUnplugId);
        EXPECT_EQ (unplug->isEnabled, c.patched) << c.jack;

        std::vector<juce::String> names;
        std::vector<int> ids;
        // The colour entries are always enabled and never ticked, even where the submenu item that
        // holds them is disabled.
        for (juce::PopupMenu::MenuItemIterator it (*colours->subMenu); it.next();)
        {
            names.push_back (it.getItem().text);
            ids.push_back (it.getItem().itemID);
            EXPECT_TRUE (it.getItem().isEnabled);
            EXPECT_FALSE (it.getItem().isTicked);
        }
        EXPECT_EQ (names, (std::vector<juce::String> { "Red", "Blue", "Yellow", "Green", "White", "Black" }));
        // IDs 100 to 105 follow the names in order. The next test relies on 101 being blue and 105
        // being black.
        EXPECT_EQ (ids, (std::vector<int> { 100, 101, 102, 103, 104, 105 }));
    }
}

TEST_F (PanelCables, JackMenuChoicesRecolourOrUnplugThatJacksCables)
{
    const std::vector<Cable> start { cable ("mg_tri_out", "total_in"), cable ("eg1_out", "hpf_cut_in", "green"),
                                     cable ("mg_tri_out", "freq_in", "yellow"),
                                     cable ("mg_tri_out", "gain_in", "white") };
    struct Case
    {
        const char* jack;
        int id;
        Patch expected;
    };
    // Colour 101 on mg_tri_out recolours all three of its cables and leaves eg1_out's cable alone.
    // Unplugging mg_tri_out removes all three. An ID of 0 and an ID of 106, one past the colours,
    // change nothing.
    const Case cases[] = {
        { "mg_tri_out",
          101,
          { "mg_tri_out>total_in:blue", "eg1_out>hpf_cut_in:green", "mg_tri_out>freq_in:blue",
            "mg_tri_out>gain_in:blue" } },
        { "hpf_cut_in",
          105,
          { "mg_tri_out>total_in:red", "eg1_out>hpf_cut_in:black", "mg_tri_out>freq_in:yellow",
            "mg_tri_out>gain_in:white" } },
        { "freq_in",
          qv::jackMenuUnplugId,
          { "mg_tri_out>total_in:red", "eg1_out>hpf_cut_in:green", "mg_tri_out>gain_in:white" } },
        { "mg_tri_out", qv::jackMenuUnplugId, { "eg1_out>hpf_cut_in:green" } },
        { "mg_tri_out",
          0,
          { "mg_tri_out>total_in:red", "eg1_out>hpf_cut_in:green", "mg_tri_out>freq_in:yellow",
            "mg_tri_out>gain_in:white" } },
        { "mg_tri_out",
          106,
          { "mg_tri_out>total_in:red", "eg1_out>hpf_cut_in:green", "mg_tri_out>freq_in:yellow",
            "mg_tri_out>gain_in:white" } },
    };
    for (const auto& c : cases)
    {
        // Every case starts from the same four cables.
        processor.setCables (start);
        view->applyJackMenuChoice (findJack (c.jack), c.id);
        EXPECT_EQ (patch(), c.expected) << c.jack << " item " << c.id;
    }
    // A recoloured cable keeps its drawn shape.
    EXPECT_EQ (view->cableRopes().size(), 4u);
}

TEST_F (PanelCables, RightClickOpensTheJackMenu)
{
    processor.setCables ({ cable ("mg_tri_out", "total_in"), cable ("eg1_out", "freq_in") });
    // A plain right click, with no left button in the modifiers.
    mouse->click (jackPoint ("total_in"), juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    EXPECT_FALSE (view->isCarryingCable());
    EXPECT_EQ (processor.cables.size(), 2u) << "the click itself changes nothing";
    // From the bottom of the menu: "Unplug".
    pressKeysInOpenMenu ({ juce::KeyPress::upKey, juce::KeyPress::returnKey });
    // Only the cable into total_in goes. The cable into freq_in stays.
    EXPECT_EQ (patch(), (Patch { "eg1_out>freq_in:red" }));
    // Choosing the item closed the menu.
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST_F (PanelCables, AJackMenuThatOutlivesThePanelDoesNothing)
{
    processor.setCables ({ cable ("mg_tri_out", "total_in") });
    mouse->click (jackPoint ("total_in"), juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    // The mouse driver refers to the view, so it is destroyed first.
    mouse.reset();
    view.reset();
    pressKeysInOpenMenu ({ juce::KeyPress::upKey, juce::KeyPress::returnKey });
    // Unplug is chosen after the panel is gone, and the processor's patch stays as it was.
    EXPECT_EQ (patch(), (Patch { "mg_tri_out>total_in:red" }));
}
