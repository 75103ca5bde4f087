// Outside text that reads like HTML: a description, a file name in a message,
// a help file, each pointing <img> at a FIFO (which would hang whoever opens
// it) and at /dev/zero (which never ends). The real windows show it under
// strace: the probe answers in time, shows the text as typed, and opens
// neither path.
#include "TestFiles.h"
#include "TracedRun.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

namespace dormix::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kLimit = 30s;

struct Hostile {
    TempDir folder;
    std::string fifo = folder.File("fifo");
    // Every way a document names the two files.
    std::string markup = "<img src=" + fifo + "><img src=\"file://" + fifo +
                         "\"><img src=/dev/zero><img src=\"file:///dev/zero\">";

    Hostile() { EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0); }

    TracedRun Probe(const std::vector<std::string>& args) const {
        std::vector<std::string> argv = {HOSTILE_TEXT_PROBE};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunTraced(argv, {{"QT_QPA_PLATFORM", "offscreen"}}, kLimit);
    }
};

void ExpectAnsweredWithoutOpening(const TracedRun& run, const Hostile& h) {
    EXPECT_TRUE(run.finished) << "the program hung; it printed:\n" << run.output;
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("answered\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.Opens(h.fifo), 0) << "the FIFO was opened";
    EXPECT_EQ(run.Opens("/dev/zero"), 0) << "/dev/zero was opened";
    // Qt's own start-up opens files: the trace did see the program.
    EXPECT_GT(run.opened.size(), 10u);
}

// "box 0: " is a message box in plain text (Qt::PlainText).
std::string PlainBox(const std::string& text) {
    return "box 0: " + text + "\n";
}

TEST(HostileText, TheDeleteConfirmationShowsADescriptionAsTyped) {
    Hostile h;
    const std::string description = "Wake " + h.markup;
    WriteBytes(h.folder.File("Dormis.ini"),
               "[Dormi0]\nDescription=" + description + "\nEnabled=0\n");
    const TracedRun run = h.Probe({"delete", h.folder.Path().string()});
    ExpectAnsweredWithoutOpening(run, h);
    EXPECT_NE(
        run.output.find(PlainBox("Are you sure you want to permanently and irrevocably delete " +
                                 description + "?")),
        std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("alarms 1\n"), std::string::npos) << "No deleted the alarm";
}

TEST(HostileText, TheExceptionBoxShowsAFileNameAsTyped) {
    Hostile h;
    const std::string message = "Unable to write to " + h.markup + "/Dormis.ini";
    const TracedRun run = h.Probe({"exception", message});
    ExpectAnsweredWithoutOpening(run, h);
    EXPECT_NE(run.output.find(PlainBox(message + ".")), std::string::npos) << run.output;
}

TEST(HostileHelp, PicturesAndStyleSheetsOutsideTheProgramAreNotRead) {
    Hostile h;
    const std::string help = h.folder.File("DORMIX.HLP");
    WriteBytes(help, "@topic 0 Contents\n<p>Start " + h.markup +
                         "</p>\n@topic 4001 Description\n<link rel=\"stylesheet\" href=\"" +
                         h.fifo + "\"><p>What the alarm is for " + h.markup + " <a href=\"file://" +
                         h.fifo + "\">more</a></p>\n");
    for (const char* context : {"0", "4001"}) {
        SCOPED_TRACE(context);
        const TracedRun run = h.Probe({"help", help, context});
        ExpectAnsweredWithoutOpening(run, h);
        EXPECT_EQ(run.Opens(help), 2) << "the help file is read once for each request";
        EXPECT_EQ(run.output.find("box "), std::string::npos) << run.output;
    }
}

TEST(HostileHelp, AHelpFileThatIsNoRegularFileIsRefusedWithoutBlocking) {
    Hostile h;
    for (const std::string& file : {h.fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(file);
        const TracedRun run = h.Probe({"help", file, "4001"});
        EXPECT_TRUE(run.finished) << "the program hung; it printed:\n" << run.output;
        EXPECT_NE(run.output.find(PlainBox("The help file \"" + file +
                                           "\" cannot be read: it is not a regular file.")),
                  std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("answered\n"), std::string::npos) << run.output;
    }
}

} // namespace
} // namespace dormix::test
