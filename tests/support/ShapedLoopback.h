#pragma once

// A slow uplink with a real TCP path: runs one test function of this
// program again in a private network namespace whose loopback carries a
// fixed bit rate and queues what exceeds it for a while (a bloated modem
// buffer). Unlike a relay that reads slowly, the peer's acknowledgements
// come as late as the data, so the sender holds many bytes it sent and the
// peer has not acknowledged. Or a loopback whose packets each take half a
// round trip: a server far away. Needs root, `unshare` and `tc` (tbf;
// netem for the round trip).
//
//   if (!ShapedLoopback::inside()) {
//       const ShapedLoopback::Run run = ShapedLoopback::runInside("slowLink:shaped", 370000, 3000);
//       ...skip, pass or fail with run.output...
//       return;
//   }
//   ...the test proper, on 127.0.0.1 inside...

#include <QString>

namespace testsupport {

class ShapedLoopback
{
public:
    // True in the program run again inside the namespace.
    static bool inside();

    struct Run
    {
        enum Outcome { Unavailable, Passed, Failed };
        Outcome outcome = Unavailable;
        // Why it is unavailable, or what the program run inside printed.
        QString output;
    };
    // Runs `testFunction` ("name" or "name:row") of this program inside and
    // waits for it (up to `limitMs`).
    static Run runInside(const QString &testFunction, qint64 bitsPerSecond, int queueMs, int limitMs = 300000);
    // The same over a loopback of the given round trip.
    static Run runDistant(const QString &testFunction, int roundTripMs, int limitMs = 300000);

private:
    static Run runShaped(const QString &testFunction, const QString &qdisc, int limitMs);
};

} // namespace testsupport
