#pragma once

// The one word a recording's owner gets about its end. The owner's stop and
// a failure (a write error, a disk that took nothing, a file that could not
// be made) may land on different threads at one moment; both ask here,
// under the recording's one lock, so that whichever comes first decides:
// a failure before the stop ended the recording by itself, one after it
// lost the end the stop asked for, and nothing is told twice. Not
// thread-safe: its owner locks.

namespace castcore {

class RecordingOutcome
{
public:
    enum class Word {
        None,    // nothing to tell: told already, or no news to the owner
        Ended,   // the recording ended by itself
        EndLost, // the end of the recording its owner stopped was not written
    };

    // The owner's stop: false when the recording ended already (or was
    // stopped before), and there is no end left to write.
    bool stop()
    {
        if (m_stopped || m_over)
            return false;
        m_stopped = true;
        return true;
    }
    // The recording cannot go on: what the owner is told, once.
    Word fail()
    {
        const bool told = m_told;
        m_over = true;
        m_told = true;
        if (told)
            return Word::None;
        return m_stopped ? Word::EndLost : Word::Ended;
    }
    // The recording ends with nothing lost (new video settings): news only
    // to an owner that did not stop it, whose end is then still written.
    Word end()
    {
        const bool wasOver = m_over;
        m_over = true;
        if (wasOver || m_stopped)
            return Word::None;
        m_told = true;
        return Word::Ended;
    }

    bool stopped() const { return m_stopped; }
    // No more packets are written: it failed or ended.
    bool over() const { return m_over; }

private:
    bool m_stopped = false;
    bool m_over = false;
    bool m_told = false;
};

} // namespace castcore
