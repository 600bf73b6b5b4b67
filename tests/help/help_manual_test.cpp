// The manual as the build compiled it: it holds the main topic, every page and picture
// it links to, and every page can be reached from the main topic.
#include <gtest/gtest.h>

#include <QDir>
#include <QHelpEngineCore>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// Opens the built help file with Qt's help engine and checks its pages as a reader would meet
// them. SetUp registers the file in a fresh collection, Topic turns a page path into a help URL,
// and Data and Links supply the content and the links to follow. The main test walks those links
// from the main topic and compares the pages it met with the HTML files in the source folder.
class Manual : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(collectionDir_.isValid());
        engine_ = std::make_unique<QHelpEngineCore>(collectionDir_.filePath(QStringLiteral("test.qhc")));
        // Registering a manual writes to the collection, so the engine must be made writable
        // before setupData creates it in the temporary folder.
        engine_->setReadOnly(false);
        ASSERT_TRUE(engine_->setupData());
        nameSpace_ = QHelpEngineCore::namespaceName(QStringLiteral(KALVERO_BUILT_HELP_FILE));
        ASSERT_FALSE(nameSpace_.isEmpty()) << "no manual at " << KALVERO_BUILT_HELP_FILE;
        ASSERT_TRUE(engine_->registerDocumentation(QStringLiteral(KALVERO_BUILT_HELP_FILE)));
    }

    QUrl Topic(const QString& path) const {
        return engine_->findFile(QUrl(QStringLiteral("qthelp://%1/kalvero%2").arg(nameSpace_, path)));
    }
    QByteArray Data(const QUrl& url) const { return engine_->fileData(url); }

    // The links of a page (href and src attributes), as written.
    static QStringList Links(const QString& html) {
        // Group 1 is the text between the double quotes, so href="style.css" yields style.css.
        static const QRegularExpression attribute(QStringLiteral(R"re((?:href|src)\s*=\s*"([^"]*)")re"),
                                                  QRegularExpression::CaseInsensitiveOption);
        QStringList links;
        for (auto it = attribute.globalMatch(html); it.hasNext();) links << it.next().captured(1);
        return links;
    }

    // Declared before engine_ so that it is destroyed after it: the engine lets go of the
    // collection file before the folder is removed.
    QTemporaryDir collectionDir_;
    std::unique_ptr<QHelpEngineCore> engine_;
    QString nameSpace_;
};

TEST_F(Manual, HoldsTheMainTopic) {
    const QUrl main = Topic(QStringLiteral("/MainHeader.html"));
    ASSERT_TRUE(main.isValid());
    EXPECT_TRUE(QString::fromUtf8(Data(main)).contains(QStringLiteral("Kalvero Manual")));
}

TEST_F(Manual, EveryLinkResolvesAndEveryPageIsReachableFromTheMainTopic) {
    const QUrl start = Topic(QStringLiteral("/MainHeader.html"));
    ASSERT_TRUE(start.isValid());
    // A page is marked when it is queued, not when it is read, so pages that link to each other
    // are visited once and the walk ends.
    QSet<QString> seen{start.path()};
    QList<QUrl> pending{start};
    while (!pending.isEmpty()) {
        const QUrl page = pending.takeFirst();
        const QString html = QString::fromUtf8(Data(page));
        ASSERT_FALSE(html.isEmpty()) << page.toString().toStdString();
        for (const QString& link : Links(html)) {
            SCOPED_TRACE(page.path().toStdString() + " -> " + link.toStdString());
            const QUrl relative(link);
            // The help window follows no link out of the manual.
            ASSERT_TRUE(relative.isRelative());
            QUrl target = page.resolved(relative);
            const QString fragment = target.fragment();
            // The help file is asked for the page without its fragment. The fragment is then
            // looked up in the page's text, as a name or an id.
            target.setFragment(QString());
            const QByteArray data = Data(target);
            ASSERT_FALSE(data.isEmpty());
            if (!fragment.isEmpty()) {
                const QString text = QString::fromUtf8(data);
                EXPECT_TRUE(text.contains(QStringLiteral("name=\"%1\"").arg(fragment)) ||
                            text.contains(QStringLiteral("id=\"%1\"").arg(fragment)));
            }
            // Pictures and style sheets need only have content, while HTML pages are also queued
            // for their own links.
            if (target.path().endsWith(QLatin1String(".html")) && !seen.contains(target.path())) {
                seen.insert(target.path());
                pending << target;
            }
        }
    }
    // Every page written for the manual is in the help file and reachable.
    const QStringList pages =
        QDir(QStringLiteral(KALVERO_HELP_SOURCE_DIR)).entryList({QStringLiteral("*.html")});
    // Without a lower bound, a wrong source folder would give an empty list and the loop below
    // would pass without checking anything.
    EXPECT_GE(pages.size(), 10);
    for (const QString& name : pages) {
        EXPECT_TRUE(seen.contains(QStringLiteral("/kalvero/") + name)) << name.toStdString();
    }
}

TEST_F(Manual, EveryPageHasATitleAndTheStyleSheet) {
    const QStringList pages =
        QDir(QStringLiteral(KALVERO_HELP_SOURCE_DIR)).entryList({QStringLiteral("*.html")});
    for (const QString& name : pages) {
        SCOPED_TRACE(name.toStdString());
        // A page absent from the help file yields empty text here, so both checks below fail for
        // it.
        const QString html = QString::fromUtf8(Data(Topic(QStringLiteral("/") + name)));
        EXPECT_TRUE(html.contains(QRegularExpression(QStringLiteral("<title>[^<]+</title>"))));
        EXPECT_TRUE(html.contains(QStringLiteral("href=\"style.css\"")));
    }
}

}  // namespace
