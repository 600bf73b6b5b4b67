// The program's own help window: a browser over the pages of the compiled manual, with
// Back, Forward and Contents. Pages, pictures and style sheets come from the help engine.
#pragma once

#include <QRect>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

class QHelpEngineCore;
class QToolButton;

namespace kalvero {

// A text browser that reads every resource (page, picture, style sheet) from the help
// engine; relative links resolve against the page shown.
class HelpBrowser : public QTextBrowser {
    Q_OBJECT
public:
    HelpBrowser(QHelpEngineCore* engine, QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QHelpEngineCore* engine_;
};

class HelpViewer : public QWidget {
    Q_OBJECT
public:
    // engine must outlive the viewer. parent, when given, owns the viewer, which stays
    // a window of its own beside it.
    HelpViewer(QHelpEngineCore* engine, QWidget* parent = nullptr);

    // Shows url and remembers it as the manual's contents page.
    void ShowTopic(const QUrl& url);
    // Puts the window's outer rectangle, frame included, at outer, moved (and cut down
    // where it is larger) into the work area of the screen under it: now, by the frame
    // known now, and again once the window manager has framed the window.
    void PlaceFrameAt(const QRect& outer);
    HelpBrowser* browser() const { return browser_; }

private:
    void UpdateTitle();

    HelpBrowser* browser_;
    QToolButton* back_;
    QToolButton* forward_;
    QToolButton* home_;
    QUrl homeUrl_;
    QRect outer_;  // where PlaceFrameAt put the frame; empty before
};

}  // namespace kalvero
