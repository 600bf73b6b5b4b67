#include "ui/help/help_viewer.h"

#include <QHBoxLayout>
#include <QHelpEngineCore>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/color_scheme.h"
#include "ui/frame_placement.h"

namespace kalvero {

HelpBrowser::HelpBrowser(QHelpEngineCore* engine, QWidget* parent) : QTextBrowser(parent), engine_(engine) {
    // Every page is inside the help file; links to the outside are not followed.
    setOpenExternalLinks(false);
    // A click on a link loads the target in this browser, through loadResource.
    setOpenLinks(true);
}

QVariant HelpBrowser::loadResource(int type, const QUrl& name) {
    QUrl url = name;
    // A relative name is joined to the address of the page shown: style.css asked for by a page in
    // the folder doc becomes doc/style.css.
    if (url.isRelative()) url = source().resolved(url);
    if (url.scheme() != QLatin1String("qthelp") || engine_ == nullptr) return {};
    // The engine looks up whole files, so the part after # has to go before the lookup.
    url.setFragment(QString());
    const QByteArray data = engine_->fileData(url);
    if (data.isEmpty()) return {};
    if (type == QTextDocument::HtmlResource || type == QTextDocument::StyleSheetResource) {
        // Pages and style sheets are handed over as text decoded from UTF-8; other types, such as
        // pictures, go back as raw bytes.
        return QString::fromUtf8(data);
    }
    return data;
}

HelpViewer::HelpViewer(QHelpEngineCore* engine, QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("HelpViewer"));
    browser_ = new HelpBrowser(engine, this);
    browser_->setObjectName(QStringLiteral("HelpBrowser"));

    back_ = new QToolButton(this);
    back_->setText(QStringLiteral("Back"));
    back_->setObjectName(QStringLiteral("HelpBack"));
    back_->setEnabled(false);
    forward_ = new QToolButton(this);
    forward_->setText(QStringLiteral("Forward"));
    forward_->setObjectName(QStringLiteral("HelpForward"));
    forward_->setEnabled(false);
    home_ = new QToolButton(this);
    home_->setText(QStringLiteral("Contents"));
    home_->setObjectName(QStringLiteral("HelpContents"));

    auto* bar = new QHBoxLayout;
    bar->addWidget(back_);
    bar->addWidget(forward_);
    bar->addWidget(home_);
    bar->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(bar);
    layout->addWidget(browser_, 1);

    connect(back_, &QToolButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward_, &QToolButton::clicked, browser_, &QTextBrowser::forward);
    connect(home_, &QToolButton::clicked, this, [this] { browser_->setSource(homeUrl_); });
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QToolButton::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QToolButton::setEnabled);
    connect(browser_, &QTextBrowser::sourceChanged, this, [this] { UpdateTitle(); });
    // The dark colours of the program's other windows, also for the page itself.
    ApplyDialogLook(this, PALETTE_DIALOG);
    PlaceAgainWhenFrameChanges(this, [this] {
        if (!outer_.isEmpty()) PlaceFrameAt(outer_);
    });
}

void HelpViewer::PlaceFrameAt(const QRect& outer) {
    // Where the main window stands at a screen's edge, the window slides (and on a small
    // screen shrinks) into the work area rather than open partly off screen.
    outer_ = KeptInside(outer, WorkAreaFor(outer, parentWidget()), true);
    // setGeometry takes the area inside the frame. With margins of 4 left, right and below and 30
    // above, an outer 1184 x 464 at (100, 100) gives 1176 x 430 at (104, 130).
    setGeometry(outer_.marginsRemoved(FrameMargins(this)));
}

void HelpViewer::ShowTopic(const QUrl& url) {
    homeUrl_ = url;
    browser_->setSource(url);
    // Sets the title directly too, so it does not depend on a sourceChanged signal.
    UpdateTitle();
}

void HelpViewer::UpdateTitle() {
    const QString title = browser_->documentTitle();
    setWindowTitle(title.isEmpty() ? QStringLiteral("Kalvero Manual")
                                   : QStringLiteral("Kalvero Manual - ") + title);
}

}  // namespace kalvero
