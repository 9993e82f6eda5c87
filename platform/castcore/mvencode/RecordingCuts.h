#pragma once

// Where the outputs stopped while the encoding runs end: the recordings
// stopped while live, and the broadcast ended while a recording goes on.
// Each still takes the packets of what came before its stop: everything
// until its cut is known, then what lies before the cut. An output stopped
// after canvas n ends with the picture of canvas n; once every canvas up to
// it was encoded or left out (settle), its cut is where that picture ends.
// Its sound comes a little later than its picture: it is done once both
// streams passed the cut, or once waiting for the sound is no longer worth
// it (the picture kSoundWaitUs past the cut, or twice that on the clock when
// pictures stop coming), or once it ended otherwise.
//
// `Output` is the owner's handle of a stopped recording; the broadcast has
// none. No threads and no FFmpeg: the encoder thread owns it.

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace castcore {

template <typename Output>
class RecordingCuts
{
public:
    static constexpr int64_t kSoundWaitUs = 1000000;

    struct Cut
    {
        Output output{};          // none for the broadcast
        bool broadcast = false;
        uint64_t lastCanvas = 0;  // the last canvas handed in before the stop
        uint64_t liveEpoch = 0;   // the broadcast's: a new one outlives this end
        bool settled = false;
        int64_t settledAtUs = 0;  // on the engine clock
        int64_t cutUs = 0;
        bool picturePast = false;
        bool soundPast = false;
    };

    // A recording stopped after canvas `lastCanvas`.
    void ask(Output output, uint64_t lastCanvas)
    {
        Cut cut;
        cut.output = std::move(output);
        cut.lastCanvas = lastCanvas;
        m_cuts.push_back(std::move(cut));
    }
    // The broadcast of `liveEpoch` ended after canvas `lastCanvas`.
    void askBroadcastEnd(uint64_t lastCanvas, uint64_t liveEpoch)
    {
        Cut cut;
        cut.broadcast = true;
        cut.lastCanvas = lastCanvas;
        cut.liveEpoch = liveEpoch;
        m_cuts.push_back(std::move(cut));
    }

    // Every canvas before `nextCanvas` was encoded or left out; the picture
    // so far ends at `cutUs`. UINT64_MAX: the session ends there.
    void settle(uint64_t nextCanvas, int64_t cutUs, int64_t nowUs)
    {
        for (Cut &c : m_cuts) {
            if (!c.settled && c.lastCanvas < nextCanvas) {
                c.settled = true;
                c.settledAtUs = nowUs;
                c.cutUs = cutUs;
            }
        }
    }

    // Whether the broadcast of `liveEpoch` ends at a cut: its packets go
    // only through route() then.
    bool endsBroadcast(uint64_t liveEpoch) const
    {
        return std::any_of(m_cuts.begin(), m_cuts.end(),
                           [liveEpoch](const Cut &c) { return c.broadcast && c.liveEpoch == liveEpoch; });
    }

    // Hands a packet stamped `ptsUs` to every output whose cut it lies
    // before: give(cut). The broadcast's cut of an older epoch takes nothing
    // (live again: the broadcast goes on as it is).
    template <typename Give>
    void route(int64_t ptsUs, bool video, uint64_t liveEpoch, Give give)
    {
        for (Cut &c : m_cuts) {
            if (c.broadcast && c.liveEpoch != liveEpoch)
                continue;
            if (!c.settled || ptsUs < c.cutUs)
                give(c);
            else if (video)
                c.picturePast = true;
            else
                c.soundPast = true;
        }
    }

    // Closes those that are done: close(cut). `ended(cut)`: the output ended
    // otherwise (a recording by itself, the broadcast by a new epoch).
    template <typename Ended, typename Close>
    void review(int64_t lastPictureUs, int64_t nowUs, Ended ended, Close close)
    {
        for (auto it = m_cuts.begin(); it != m_cuts.end();) {
            const bool waitedEnough =
                lastPictureUs > it->cutUs + kSoundWaitUs || nowUs > it->settledAtUs + 2 * kSoundWaitUs;
            const bool done = ended(*it) || (it->settled && ((it->picturePast && it->soundPast) || waitedEnough));
            if (done) {
                const Cut cut = std::move(*it);
                it = m_cuts.erase(it);
                close(cut);
            } else {
                ++it;
            }
        }
    }

    // Nothing more comes for any of them (the session's drain is over).
    template <typename Close>
    void closeAll(Close close)
    {
        std::vector<Cut> cuts;
        cuts.swap(m_cuts);
        for (const Cut &c : cuts)
            close(c);
    }

    // Takes over the cuts asked of `other` (on their way from another
    // thread), in their order.
    void adopt(RecordingCuts &other)
    {
        for (Cut &c : other.m_cuts)
            m_cuts.push_back(std::move(c));
        other.m_cuts.clear();
    }

    bool empty() const { return m_cuts.empty(); }

private:
    std::vector<Cut> m_cuts;
};

} // namespace castcore
