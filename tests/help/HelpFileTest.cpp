// The help file format, and the program's help file: a topic for every help
// context number the windows carry, and links that lead somewhere.
#include "HelpFile.h"
#include "About.h"
#include "Aoptions.h"
#include "Doptions.h"
#include "Unit1.h"

#include <QAction>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace dormix;

namespace {

// Every help context number a window and the objects under it carry.
void CollectContexts(const QObject* root, std::set<int>& contexts) {
    // The object's own property is read apart because findChildren returns only objects below it,
    // never the root itself; a missing property gives an invalid variant whose toInt is 0, so zero
    // stands for "no context" and is skipped.
    if (const int c = root->property("helpContext").toInt(); c != 0)
        contexts.insert(c);
    // findChildren searches recursively by default, so nested widgets and actions of menus deep in
    // the window are counted as well.
    for (const QObject* child : root->findChildren<QObject*>())
        if (const int c = child->property("helpContext").toInt(); c != 0)
            contexts.insert(c);
}

// One default-built instance of each of the four windows, never shown; the set keeps each number
// once and sorted, which the std::includes check further down relies on.
std::set<int> ContextsOfTheWindows() {
    std::set<int> contexts;
    TForm1 form;
    TAlarmOptions editor;
    TDormixOptions options;
    TfAbout about;
    for (const QObject* window :
         std::initializer_list<const QObject*>{&form, &editor, &options, &about})
        CollectContexts(window, contexts);
    return contexts;
}

} // namespace

// The sample mixes CRLF and LF endings, has a comment line before any topic, a blank line and runs
// of blanks in the tag: "@topic   12   Twelve   words" must come out as title "Twelve words", and
// each body loses its trailing line breaks.
TEST(HelpFileFormat, TopicsRunFromTheirTagToTheNext) {
    THelpFile file;
    QString error;
    ASSERT_TRUE(file.Parse("# a comment before the topics\r\n"
                           "@topic 0 Contents page\r\n"
                           "<p>See <a href=\"topic:12\">twelve</a>.</p>\r\n"
                           "\n"
                           "@topic   12   Twelve   words\n"
                           "line one\n"
                           "line two\n",
                           &error))
        << error.toStdString();
    ASSERT_EQ(file.Topics().size(), 2u);
    const THelpTopic* twelve = file.Find(12);
    ASSERT_NE(twelve, nullptr);
    EXPECT_EQ(twelve->Title, "Twelve words");
    EXPECT_EQ(twelve->Body, "line one\nline two");
    EXPECT_EQ(file.Find(0)->Body, "<p>See <a href=\"topic:12\">twelve</a>.</p>");
    EXPECT_EQ(file.Find(13), nullptr);
    EXPECT_TRUE(file.TopicHtml(12).contains("<h2>Twelve words</h2>"));
    EXPECT_TRUE(file.ContentsHtml().contains("Contents page"));
    // TopicUrl and ContextOfUrl must round-trip a number, while a URL of another scheme gives no
    // context at all.
    EXPECT_EQ(THelpFile::ContextOfUrl(THelpFile::TopicUrl(4007)), 4007);
    EXPECT_EQ(THelpFile::ContextOfUrl(QUrl("http://example.org/4007")), std::nullopt);
}

TEST(HelpFileFormat, WithoutTopicZeroTheContentsListsEveryTopic) {
    THelpFile file;
    // With no topic 0, ContentsHtml builds its own list of links, escaping titles as HTML: "Seven
    // & more" must appear as "Seven &amp; more".
    ASSERT_TRUE(file.Parse("@topic 5 Five\nfive\n@topic 7 Seven & more\nseven\n"));
    const QString contents = file.ContentsHtml();
    EXPECT_TRUE(contents.contains("<a href=\"topic:5\">Five</a>"));
    EXPECT_TRUE(contents.contains("<a href=\"topic:7\">Seven &amp; more</a>"));
}

TEST(HelpFileFormat, MalformedFilesAreRefusedWithTheLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"@topic 1 One\n@topc 2 Two\n", "line 2: unknown directive \"@topc\""},
        {"@topic x One\n", "line 1: bad topic number \"x\""},
        {"@topic -3 One\n", "line 1: bad topic number \"-3\""},
        {"@topic 1 One\nbody\n@topic 1 Again\n", "line 3: topic 1 appears twice"},
        {"\n@topic 9\n", "line 2: topic 9 has no title"},
    };
    for (const Case& c : cases) {
        THelpFile file;
        // A good text is parsed first so that, after each refusal, topic 4 shows the earlier
        // topics were not cleared.
        ASSERT_TRUE(file.Parse("@topic 4 Kept\n"));
        QString error;
        EXPECT_FALSE(file.Parse(c.text, &error)) << c.text;
        EXPECT_EQ(error.toStdString(), c.error);
        // A refused text leaves the topics as they were.
        EXPECT_NE(file.Find(4), nullptr);
    }
}

TEST(HelpFileFormat, LoadReportsAFileThatCannotBeRead) {
    THelpFile file;
    QString error;
    EXPECT_FALSE(file.Load("/nonexistent-dormix/DORMIX.HLP", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(ProgramHelpFile, HasATopicForEveryContextTheWindowsCarry) {
    THelpFile file;
    QString error;
    // DORMIX_HELP_FILE is the path of the program's help file, given to the build.
    ASSERT_TRUE(file.Load(DORMIX_HELP_FILE, &error)) << error.toStdString();
    const std::set<int> carried = ContextsOfTheWindows();
    // The walk found the numbers the windows are known to carry.
    const std::set<int> known = {1,  3,    4,    5,    6,    7,    16,   17,   18,   19,   20,
                                 21, 2003, 4000, 4001, 4002, 4003, 4004, 4005, 4006, 4007, 9999};
    // Only a subset is required: the windows may carry more numbers than the known list, but none
    // of the known ones may be missing.
    EXPECT_TRUE(std::includes(carried.begin(), carried.end(), known.begin(), known.end()));
    for (int context : carried) {
        SCOPED_TRACE(context);
        const THelpTopic* topic = file.Find(context);
        ASSERT_NE(topic, nullptr);
        EXPECT_FALSE(topic->Title.isEmpty());
        // Real text: at least a sentence or two.
        EXPECT_GT(topic->Body.size(), 120);
    }
    // The contents topic must exist in the program's file even though no window carries its
    // number.
    ASSERT_NE(file.Find(THelpFile::ContentsContext), nullptr);
}

TEST(ProgramHelpFile, EveryLinkLeadsToATopicAndTheContentsReachesEveryTopic) {
    THelpFile file;
    ASSERT_TRUE(file.Load(DORMIX_HELP_FILE));
    // Only quoted href values are captured; each must be a topic URL naming an existing topic.
    const QRegularExpression href("href=\"([^\"]*)\"");
    std::set<int> fromContents;
    for (const THelpTopic& topic : file.Topics()) {
        auto it = href.globalMatch(topic.Body);
        while (it.hasNext()) {
            const QString target = it.next().captured(1);
            const std::optional<int> context = THelpFile::ContextOfUrl(QUrl(target));
            ASSERT_TRUE(context.has_value()) << topic.Context << ": " << target.toStdString();
            EXPECT_NE(file.Find(*context), nullptr) << topic.Context << " links to " << *context;
            // Reachability counts only links written in the contents topic itself, so a topic
            // reached solely through another topic still fails below.
            if (topic.Context == THelpFile::ContentsContext)
                fromContents.insert(*context);
        }
    }
    // The contents topic is skipped, as nothing needs to link back to it.
    for (const THelpTopic& topic : file.Topics()) {
        if (topic.Context != THelpFile::ContentsContext) {
            EXPECT_TRUE(fromContents.count(topic.Context)) << topic.Context << " not in contents";
        }
    }
}

TEST(ProgramHelpFile, TopicsOnTheTrayAndTheHelpButtonSayWhatWorksWhere) {
    THelpFile file;
    ASSERT_TRUE(file.Load(DORMIX_HELP_FILE));
    // Any topic that tells of a double-click on the tray icon also tells of
    // the single click of status-icon panels and of the menu's Restore; any
    // that tells of the title-bar "?" button also says that F1 works
    // everywhere.
    int trayTopics = 0, helpButtonTopics = 0;
    for (const THelpTopic& topic : file.Topics()) {
        SCOPED_TRACE(topic.Context);
        // simplified() turns line breaks and runs of blanks into single spaces, so a phrase
        // wrapped across lines in the file still matches.
        const QString text = topic.Body.simplified();
        if (text.contains("double-click the icon", Qt::CaseInsensitive) ||
            text.contains("double-click the tray icon", Qt::CaseInsensitive)) {
            ++trayTopics;
            // These follow-up checks are case-sensitive, unlike the two phrases that pick a tray
            // topic.
            EXPECT_TRUE(text.contains("click the icon once")) << text.toStdString();
            EXPECT_TRUE(text.contains("status icon")) << text.toStdString();
            EXPECT_TRUE(text.contains("<b>Restore</b>")) << text.toStdString();
        }
        if (text.contains("<b>?</b> button")) {
            ++helpButtonTopics;
            EXPECT_TRUE(text.contains("F1")) << text.toStdString();
            EXPECT_TRUE(text.contains("every desktop")) << text.toStdString();
        }
    }
    // The tray topic, the editor's topic and the topic on getting help.
    EXPECT_EQ(trayTopics, 1);
    // Exactly two topics may mention the "?" button, and each must also name F1 and "every
    // desktop".
    EXPECT_EQ(helpButtonTopics, 2);
}
