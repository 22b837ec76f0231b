/*
 * Checks the start of a second program: a later SingleInstance with the same name cannot listen,
 * hands its file over to the one listening, and that one receives the path made absolute. It also
 * checks that a socket a dead instance left behind is taken over by a new listener.
 * HandOverMessage assembles one line from pieces and refuses a line that reaches its byte limit.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <future>
#include <string>
#include <vector>
#include <thread>
#include <unistd.h>

#include "platform/HandOverMessage.h"
#include "app/SingleInstance.h"

namespace {

// All tests in this binary share one QCoreApplication, built on the first call; argc and argv are
// static because the application keeps using them for its lifetime.
QCoreApplication* App() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return app;
}

// The process id keeps names apart when several test binaries run at once.
std::string UniqueName() { return "TqTestInstance" + std::to_string(::getpid()); }

} // namespace

TEST(SingleInstanceTest, ALaterStartHandsItsFileToTheFirst) {
    App();
    tq::SingleInstance first(UniqueName());
    ASSERT_TRUE(first.Listen());
    std::string received = "none";
    first.onHandOver = [&](const std::string& p) { received = p; };

    tq::SingleInstance second(UniqueName());
    EXPECT_FALSE(second.Listen());
    // The later start waits for the answer on its own thread while the first keeps its event loop.
    auto done = std::async(std::launch::async, [&] { return second.HandOver("logs/run1.log"); });
    QElapsedTimer t;
    t.start();
    // The main thread keeps processing events so the first instance can take the connection and
    // answer; it gives up after 5 s.
    while (done.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready && t.elapsed() < 5000)
        QCoreApplication::processEvents();
    ASSERT_TRUE(done.get());
    EXPECT_EQ(received, tq::AbsolutePath("logs/run1.log"));
    EXPECT_EQ(received.front(), '/');
}

TEST(SingleInstanceTest, ALeftoverSocketOfACrashedInstanceIsTakenOver) {
    App();
    const std::string name = UniqueName() + "b";
    // A socket file nobody listens on, as a killed instance leaves it.
    {
        QLocalServer stale;
        ASSERT_TRUE(stale.listen(QString::fromStdString(name) + "-" + QString::number(::getuid())));
        stale.setMaxPendingConnections(0);
        stale.close();
    }
    tq::SingleInstance first(name);
    EXPECT_TRUE(first.Listen());
    // A name nobody listens on, so the hand-over fails within its short time-out.
    tq::SingleInstance nobody(name + "x");
    EXPECT_FALSE(nobody.HandOver("a.log", 200));
}

// The running program takes one line from whatever connects, in any pieces.
TEST(HandOverMessageTest, OneLineInAnyPiecesAndNothingTooLongOrAfterIt) {
    using State = tq::HandOverMessage::State;
    // One byte under the limit, so this line with its newline is accepted; one more byte is
    // refused, and a later line does not undo the refusal.
    const std::string longest(tq::HandOverMessage::kMaxLineBytes - 1, 'a');
    struct Case {
        std::vector<std::string> pieces;
        State state;
        std::string path;
    };
    // A trailing carriage return is dropped, only the first line counts, and an unfinished line
    // stays Reading with what arrived so far.
    const std::vector<Case> cases = {
        {{"/logs/a.log\n"}, State::Complete, "/logs/a.log"},
        {{"/lo", "gs/a", ".log\r", "\n"}, State::Complete, "/logs/a.log"},
        {{"\n"}, State::Complete, ""},
        {{"/a.log\n/b.log\n"}, State::Complete, "/a.log"},
        {{"/a.log\n", "/b.log\n"}, State::Complete, "/a.log"},
        {{"/logs/a.l"}, State::Reading, "/logs/a.l"},
        {{longest, "\n"}, State::Complete, longest},
        {{longest, "a\n"}, State::Refused, ""},
        {{longest + "a", "\n/b.log\n"}, State::Refused, ""},
    };
    for (const Case& k : cases) {
        tq::HandOverMessage m;
        for (const std::string& p : k.pieces) m.Add(p.data(), p.size());
        EXPECT_EQ(m.state(), k.state) << k.pieces.front().substr(0, 20);
        EXPECT_EQ(m.Path(), k.path) << k.pieces.front().substr(0, 20);
    }
}
