#include "zupmailbox_p.h"

#include <algorithm>

void ZupMailbox::post(ZupEvent &&event, bool keepEveryFrame)
{
    if (event.type == ZupEvent::Frame) {
        // On the wall clock a frame the GUI has not taken yet never reached the screen: only the
        // newest is kept, so a busy GUI thread costs dropped frames, not memory. The test clock
        // keeps every frame so that each is reported (the presenter waits for room instead).
        if (!keepEveryFrame && m_frames > 0) {
            m_events.erase(std::remove_if(m_events.begin(), m_events.end(),
                                          [](const ZupEvent &e) {
                                              return e.type == ZupEvent::Frame;
                                          }),
                           m_events.end());
            m_frames = 0;
        }
        ++m_frames;
    }
    m_events.push_back(std::move(event));
}

std::vector<ZupEvent> ZupMailbox::take()
{
    std::vector<ZupEvent> events;
    events.swap(m_events);
    m_wakePosted = false;
    m_frames = 0;
    return events;
}

bool ZupMailbox::claimWake()
{
    if (m_wakePosted)
        return false;
    m_wakePosted = true;
    return true;
}
