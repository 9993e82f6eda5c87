// Where stopped recordings (and a broadcast ended while a recording goes on)
// end: a cut asked mid-session, at a session's end, twice, during a drain;
// not before its last canvas was encoded; the sound's wait bounded by the
// picture (1 s) and by the clock (2 s), and taken up to those bounds.

#include "mvencode/RecordingCuts.h"

#include <QtTest>

#include <climits>
#include <memory>

using Cuts = castcore::RecordingCuts<QString>;

class TestRecordingCuts : public QObject
{
    Q_OBJECT
private slots:
    void cutsEndWhereTheirPictureEnds_data();
    void cutsEndWhereTheirPictureEnds();
};

void TestRecordingCuts::cutsEndWhereTheirPictureEnds_data()
{
    // Steps, times in ms:
    //   "ask A 3"        A stopped after canvas 3
    //   "broadcast 3"    the broadcast of the current epoch ended after canvas 3
    //   "live"           live again: a new epoch
    //   "settle 4 160"   canvases before 4 done; the picture ends at 160
    //   "settle end 200" the session's drain: everything done, ends at 200
    //   "v 120", "a 150" a picture or sound packet stamped 120, 150
    //   "clock 2500"     the engine clock
    //   "ended A"        A ended by itself
    //   "review 200"     done ones closed; the last picture was stamped 200
    //   "close all"      the drain is over
    // What happened: "A v120" (A took it), "none v160" (nobody did), "close A".
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("happened");
    QTest::newRow("mid-session")
        << QStringList{"ask A 3", "v 80", "settle 4 160", "v 120", "a 150", "v 160", "review 160", "a 170",
                       "review 160"}
        << QStringList{"A v80", "A v120", "A a150", "none v160", "none a170", "close A"};
    // Canvas 5 is not encoded yet: the cut is not known before the drain.
    QTest::newRow("at a session's end")
        << QStringList{"ask A 5", "settle 4 160", "v 160", "review 160", "settle end 200", "a 190", "v 200",
                       "close all"}
        << QStringList{"A v160", "A a190", "none v200", "close A"};
    QTest::newRow("twice")
        << QStringList{"ask A 2", "ask B 4", "settle 3 120", "v 120", "a 110", "settle 5 200", "a 130",
                       "review 200", "v 200", "a 210", "review 200"}
        << QStringList{"B v120", "A a110", "B a110", "B a130", "close A", "none v200", "none a210", "close B"};
    // Asked after the drain settled the others: it takes the rest of the
    // drain, and ends with it.
    QTest::newRow("during a drain")
        << QStringList{"ask A 9", "settle end 200", "ask B 9", "v 160", "a 210", "v 240", "close all"}
        << QStringList{"A v160", "B v160", "B a210", "B v240", "close A", "close B"};
    QTest::newRow("sound that never comes: the picture goes on")
        << QStringList{"ask A 3", "settle 4 160", "v 160", "review 1160", "review 1161"}
        << QStringList{"none v160", "close A"};
    QTest::newRow("sound that never comes: pictures stop too")
        << QStringList{"ask A 3", "clock 1000", "settle 4 160", "v 160", "clock 3000", "review 160", "clock 3001",
                       "review 160"}
        << QStringList{"none v160", "close A"};
    QTest::newRow("ended by itself") << QStringList{"ask A 3", "review 0", "ended A", "review 0", "v 0"}
                                     << QStringList{"close A", "none v0"};
    // The broadcast ends at its cut, unless it is live again first.
    QTest::newRow("broadcast ended")
        << QStringList{"broadcast 3", "v 80", "settle 4 160", "a 150", "v 160", "a 170", "review 160"}
        << QStringList{"ends broadcast", "broadcast v80", "broadcast a150", "none v160", "none a170",
                       "close broadcast"};
    QTest::newRow("broadcast live again")
        << QStringList{"broadcast 3", "live", "v 80", "review 0"}
        << QStringList{"ends broadcast", "none v80", "close broadcast"};

    // The boundary: a cut after canvas 3 is known once canvas 3 itself was
    // encoded (the next is 4, as in "mid-session"), not while it still waits.
    QTest::newRow("canvas 3 still waits: the cut is not known")
        << QStringList{"ask A 3", "settle 3 120", "v 120", "settle 4 160", "v 160", "a 170", "review 160"}
        << QStringList{"A v120", "none v160", "none a170", "close A"};
    QTest::newRow("the broadcast's cut waits for its last canvas too")
        << QStringList{"broadcast 3", "settle 3 120", "v 120", "settle 4 160", "v 160", "a 170", "review 160"}
        << QStringList{"ends broadcast", "broadcast v120", "none v160", "none a170", "close broadcast"};
    // Sound up to the cut comes after the picture passed it: it is taken
    // while the picture is less than 1 s past the cut, and on the clock
    // for 2 s after the cut was settled.
    QTest::newRow("late sound taken while the picture is within 1 s of the cut")
        << QStringList{"ask A 3", "settle 4 160", "v 160", "v 1000", "review 1000", "a 150", "review 1160",
                       "a 155", "review 1161", "a 158"}
        << QStringList{"none v160", "none v1000", "A a150", "A a155", "close A", "none a158"};
    QTest::newRow("late sound taken for 2 s on the clock when pictures stop")
        << QStringList{"clock 1000", "ask A 3", "settle 4 160", "v 160", "clock 2500", "review 160", "a 150",
                       "clock 3000", "review 160", "a 155", "clock 3001", "review 160", "a 158"}
        << QStringList{"none v160", "A a150", "A a155", "close A", "none a158"};
}

void TestRecordingCuts::cutsEndWhereTheirPictureEnds()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, happened);
    Cuts cuts;
    QStringList got;
    QStringList endedOnes;
    uint64_t epoch = 1;
    int64_t clockUs = 0;
    const auto name = [](const Cuts::Cut &c) { return c.broadcast ? QStringLiteral("broadcast") : c.output; };
    const auto ended = [&](const Cuts::Cut &c) {
        return c.broadcast ? c.liveEpoch != epoch : endedOnes.contains(c.output);
    };
    const auto close = [&](const Cuts::Cut &c) { got << QStringLiteral("close ") + name(c); };
    for (const QString &step : steps) {
        const QStringList w = step.split(' ');
        if (w[0] == "ask") {
            cuts.ask(w[1], w[2].toULongLong());
        } else if (w[0] == "broadcast") {
            cuts.askBroadcastEnd(w[1].toULongLong(), epoch);
            if (cuts.endsBroadcast(epoch))
                got << QStringLiteral("ends broadcast");
        } else if (w[0] == "live") {
            ++epoch;
        } else if (w[0] == "settle") {
            const uint64_t next = w[1] == "end" ? UINT64_MAX : w[1].toULongLong();
            cuts.settle(next, w[2].toLongLong() * 1000, clockUs);
        } else if (w[0] == "v" || w[0] == "a") {
            const int64_t us = w[1].toLongLong() * 1000;
            bool any = false;
            cuts.route(us, w[0] == "v", epoch, [&](const Cuts::Cut &c) {
                got << name(c) + ' ' + step.simplified().remove(' ');
                any = true;
            });
            if (!any)
                got << QStringLiteral("none ") + step.simplified().remove(' ');
        } else if (w[0] == "clock") {
            clockUs = w[1].toLongLong() * 1000;
        } else if (w[0] == "ended") {
            endedOnes << w[1];
        } else if (w[0] == "review") {
            cuts.review(w[1].toLongLong() * 1000, clockUs, ended, close);
        } else if (w[0] == "close") {
            cuts.closeAll(close);
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step: ") + step));
        }
    }
    QCOMPARE(got, happened);
    QVERIFY(cuts.empty());
}

std::unique_ptr<QObject> makeRecordingCutsTest()
{
    return std::make_unique<TestRecordingCuts>();
}

#include "tst_recordingcuts.moc"
