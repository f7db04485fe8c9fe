// JUCE's X11 declarations, for the window properties set before a dialog's window is mapped.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "DialogOwner.h"

namespace qv
{
namespace
{
std::function<juce::Component*()> ownerOfDialogs;
decltype (juce::X11Symbols::xMapWindow) mapWindowOfJuce = nullptr;

juce::ComponentPeer* peerOfWindow (::Window window)
{
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (auto* peer = juce::ComponentPeer::getPeer (i);
            (::Window) (juce::pointer_sized_uint) peer->getNativeHandle() == window)
            return peer;
    return nullptr;
}

// A window manager decides how to place a new window when it is mapped, from the properties the
// window has by then: these must be set first.
void markAsDialogOf (::Display* display, ::Window window, ::Window owner)
{
    auto* x = juce::X11Symbols::getInstance();
    x->xChangeProperty (display, window, XA_WM_TRANSIENT_FOR, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*> (&owner), 1);
    const auto typeProperty = x->xInternAtom (display, "_NET_WM_WINDOW_TYPE", False);
    auto dialogType = x->xInternAtom (display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    x->xChangeProperty (display, window, typeProperty, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*> (&dialogType), 1);
}

void mapWindow (::Display* display, ::Window window)
{
    auto* owner = ownerOfDialogs != nullptr ? ownerOfDialogs() : nullptr;
    auto* ownerPeer = owner != nullptr ? owner->getPeer() : nullptr;
    if (auto* peer = peerOfWindow (window); peer != nullptr && ownerPeer != nullptr && peer != ownerPeer
                                            && (peer->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) == 0
                                            && dynamic_cast<juce::TopLevelWindow*> (&peer->getComponent()) != nullptr)
        markAsDialogOf (display, window, (::Window) (juce::pointer_sized_uint) ownerPeer->getNativeHandle());
    mapWindowOfJuce (display, window);
}
} // namespace

void makeDialogsBelongTo (std::function<juce::Component*()> owner)
{
    ownerOfDialogs = std::move (owner);
    // JUCE maps each of its windows through this one entry of its X11 functions, just after it has
    // set the window's own properties: taking its place lets the mark go in between.
    auto* x = juce::X11Symbols::getInstance();
    if (mapWindowOfJuce == nullptr && x->xMapWindow != nullptr)
    {
        mapWindowOfJuce = x->xMapWindow;
        x->xMapWindow = mapWindow;
    }
}
} // namespace qv
