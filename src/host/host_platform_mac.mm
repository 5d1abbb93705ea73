#include "host/host_platform.h"
#include "host/status_menu.h"
#include "host/zalvo_status_bar_manager.h"

#include <QImage>
#include <QKeySequence>
#include <QString>
#include <QWindow>

#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>

// This file follows the manual retain/release rules: the target is built without -fobjc-arc.
// Every alloc/init and every retain below is balanced by a release in the same scope or in the
// presenter's destructor.
#if __has_feature(objc_arc)
#error "host_platform_mac.mm is written for manual retain/release; build it without -fobjc-arc"
#endif

class MacStatusItemPresenter;

// The menu items' target: NSMenuItem does not retain its target, the presenter does. It forwards
// the chosen row (the item's tag) to the presenter, which clears the back pointer before it goes.
@interface QVStatusMenuTarget : NSObject {
@public
    MacStatusItemPresenter *presenter;
}
- (void)rowChosen:(id)sender;
@end

namespace {

// "Ctrl+O" in Qt's portable text is ⌘O on macOS: Qt maps Control to Command there (and Meta to
// Control).
NSEventModifierFlags modifierFlags(Qt::KeyboardModifiers modifiers) {
    NSEventModifierFlags flags = 0;
    if (modifiers & Qt::ControlModifier)
        flags |= NSEventModifierFlagCommand;
    if (modifiers & Qt::MetaModifier)
        flags |= NSEventModifierFlagControl;
    if (modifiers & Qt::AltModifier)
        flags |= NSEventModifierFlagOption;
    if (modifiers & Qt::ShiftModifier)
        flags |= NSEventModifierFlagShift;
    return flags;
}

Qt::KeyboardModifiers qtModifiers(NSEventModifierFlags flags) {
    Qt::KeyboardModifiers modifiers;
    if (flags & NSEventModifierFlagCommand)
        modifiers |= Qt::ControlModifier;
    if (flags & NSEventModifierFlagControl)
        modifiers |= Qt::MetaModifier;
    if (flags & NSEventModifierFlagOption)
        modifiers |= Qt::AltModifier;
    if (flags & NSEventModifierFlagShift)
        modifiers |= Qt::ShiftModifier;
    return modifiers;
}

// The 16-point link icon with its 1x and 2x renderings; autoreleased.
NSImage *statusImage(bool connected) {
    NSImage *image = [[[NSImage alloc] initWithSize:NSMakeSize(16, 16)] autorelease];
    for (qreal scale : {1.0, 2.0}) {
        const QImage rendered = ZalvoStatusBarManager::renderStatusIcon(scale, connected);
        CGImageRef cgImage = rendered.toCGImage();
        if (!cgImage)
            continue;
        NSBitmapImageRep *rep = [[NSBitmapImageRep alloc] initWithCGImage:cgImage];
        CGImageRelease(cgImage);
        [rep setSize:NSMakeSize(16, 16)];
        [image addRepresentation:rep];
        [rep release];
    }
    // A template image is tinted for light and dark menu bars; the connected icon is not, so its
    // green dot stays green. (setTemplate: rather than the property: `template` is a C++ keyword.)
    [image setTemplate:connected ? NO : YES];
    return image;
}

} // namespace

// The status bar item as AppKit shows it: NSStatusItem with an NSMenu built from the rows.
class MacStatusItemPresenter final : public StatusItemPresenter {
public:
    MacStatusItemPresenter() = default;
    MacStatusItemPresenter(const MacStatusItemPresenter &) = delete;
    MacStatusItemPresenter &operator=(const MacStatusItemPresenter &) = delete;

    ~MacStatusItemPresenter() override {
        if (m_item) {
            [[NSStatusBar systemStatusBar] removeStatusItem:m_item];
            [m_item release];
        }
        [m_menu release];
        if (m_target) {
            m_target->presenter = nullptr;
            [m_target release];
        }
    }

    void install(const QList<StatusMenuRow> &rows, const StatusItemLook &look,
                 Chosen chosen) override {
        if (m_item)
            return;
        // Before the main loop runs there may be no pool for the autoreleased objects below.
        @autoreleasepool {
            build(rows, look, std::move(chosen));
        }
    }

    void setRowTitle(int row, const QString &title) override {
        if (row < 0 || row >= m_rows.size())
            return;
        m_rows[row].title = title;
        if (m_menu && row < [m_menu numberOfItems]) {
            @autoreleasepool {
                [[m_menu itemAtIndex:row] setTitle:title.toNSString()];
            }
        }
    }

    void setLook(const StatusItemLook &look) override {
        if (!m_item)
            return;
        @autoreleasepool {
            [m_item setLength:CGFloat(look.length)];
            NSStatusBarButton *button = [m_item button];
            [button setImage:statusImage(look.connected)];
            [button setToolTip:look.toolTip.toNSString()];
        }
    }

    QList<StatusMenuRow> shownRows() const override {
        QList<StatusMenuRow> rows;
        if (!m_menu)
            return rows;
        @autoreleasepool {
            for (NSMenuItem *item in [m_menu itemArray]) {
                StatusMenuRow row;
                row.separator = [item isSeparatorItem];
                if (!row.separator) {
                    row.title = QString::fromNSString([item title]);
                    const QString key = QString::fromNSString([item keyEquivalent]).toUpper();
                    if (!key.isEmpty())
                        row.key = QKeySequence(QKeySequence(key)[0].key() |
                                               qtModifiers([item keyEquivalentModifierMask]))
                                      .toString(QKeySequence::PortableText);
                    row.enabled = [item isEnabled];
                }
                rows.append(row);
            }
        }
        return rows;
    }

    QString shownToolTip() const override {
        if (!m_item)
            return QString();
        @autoreleasepool {
            return QString::fromNSString([[m_item button] toolTip]);
        }
    }

    bool isShown() const override { return m_item && [m_item isVisible]; }

    void activateRow(int row) override {
        if (m_menu && row >= 0 && row < [m_menu numberOfItems])
            [m_menu performActionForItemAtIndex:row];
    }

    // From the menu item's target.
    void rowChosen(NSInteger row) {
        if (m_chosen && row >= 0 && row < m_rows.size())
            m_chosen(m_rows.at(int(row)).command);
    }

private:
    void build(const QList<StatusMenuRow> &rows, const StatusItemLook &look, Chosen chosen) {
        m_rows = rows;
        m_chosen = std::move(chosen);
        m_target = [[QVStatusMenuTarget alloc] init];
        m_target->presenter = this;

        m_menu = [[NSMenu alloc] initWithTitle:@"Quorvane"];
        // The rows' own enabled states stand; AppKit must not re-validate them.
        [m_menu setAutoenablesItems:NO];
        for (int i = 0; i < rows.size(); ++i) {
            const StatusMenuRow &row = rows.at(i);
            if (row.separator) {
                [m_menu addItem:[NSMenuItem separatorItem]];
                continue;
            }
            NSString *keyEquivalent = @"";
            NSEventModifierFlags flags = 0;
            const QKeySequence sequence(row.key);
            if (!sequence.isEmpty()) {
                const QKeyCombination combination = sequence[0];
                keyEquivalent = QKeySequence(combination.key())
                                    .toString(QKeySequence::PortableText)
                                    .toLower()
                                    .toNSString();
                flags = modifierFlags(combination.keyboardModifiers());
            }
            const bool acts = row.command != StatusMenuCommand::None;
            NSMenuItem *item = [[NSMenuItem alloc]
                initWithTitle:row.title.toNSString()
                       action:(acts ? @selector(rowChosen:) : nullptr)keyEquivalent:keyEquivalent];
            [item setKeyEquivalentModifierMask:flags];
            [item setTarget:(acts ? m_target : nil)];
            [item setTag:i];
            [item setEnabled:(row.enabled ? YES : NO)];
            [m_menu addItem:item];
            [item release];
        }

        // Not retained by the status bar: the presenter keeps it until it removes it.
        m_item = [[[NSStatusBar systemStatusBar] statusItemWithLength:NSVariableStatusItemLength]
            retain];
        [m_item setMenu:m_menu];
        setLook(look);
    }

    QList<StatusMenuRow> m_rows;
    Chosen m_chosen;
    NSStatusItem *m_item = nil;
    NSMenu *m_menu = nil;
    QVStatusMenuTarget *m_target = nil;
};

@implementation QVStatusMenuTarget
- (void)rowChosen:(id)sender {
    if (presenter && [sender isKindOfClass:[NSMenuItem class]])
        presenter->rowChosen([(NSMenuItem *)sender tag]);
}
@end

bool systemStatusBarAvailable() {
    return true;
}

std::unique_ptr<StatusItemPresenter> makeStatusItemPresenter(QObject *) {
    return std::make_unique<MacStatusItemPresenter>();
}

namespace quorvane::host {

ActivityToken beginProcessActivity(const QString &reason) {
    // User-initiated (idle system sleep allowed) combined with latency-critical.
    const auto options = static_cast<NSActivityOptions>(0xFF00EFFFFFULL);
    id<NSObject> token = [[NSProcessInfo processInfo] beginActivityWithOptions:options
                                                                        reason:reason.toNSString()];
    // Retained on purpose: the activity is never ended.
    return {const_cast<void *>(CFBridgingRetain(token))};
}

void activateApplication() {
    // activateIgnoringOtherApps: is deprecated from macOS 14 and may leave the window behind
    // there; -activate is the call from 14 on (and only an SDK of 14 or later declares it).
#if defined(__MAC_14_0) && __MAC_OS_X_VERSION_MAX_ALLOWED >= __MAC_14_0
    if (@available(macOS 14, *)) {
        [NSApp activate];
        return;
    }
#endif
    [NSApp activateIgnoringOtherApps:YES];
}

void applyMainWindowChrome(QWindow *window) {
    if (!window)
        return;
    auto *view = reinterpret_cast<NSView *>(window->winId());
    NSWindow *nsWindow = view.window;
    if (!nsWindow)
        return;
    nsWindow.titleVisibility = NSWindowTitleVisible;
    nsWindow.titlebarAppearsTransparent = YES;
    // A transparent title bar over a content view that stops below it shows the window's own
    // background there, a dark band in Dark Mode: the content runs under the title bar instead.
    nsWindow.styleMask |= NSWindowStyleMaskFullSizeContentView;
    nsWindow.movableByWindowBackground = NO;
    nsWindow.releasedWhenClosed = NO;
    nsWindow.restorable = NO;
}

} // namespace quorvane::host
