/*
 * Keeps a running byte total in step with the queued packets, added in push(), subtracted in pop()
 * and zeroed in clear(); pop() needs a non-empty queue.
 */
#include "zupqueues_p.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

void ZupPacketQueue::push(AVPacket *packet, int serial)
{
    if (packet)
        m_bytes += packet->size;
    m_packets.push_back(ZupPacket{packet, serial});
}

ZupPacket ZupPacketQueue::pop()
{
    ZupPacket packet = m_packets.front();
    m_packets.pop_front();
    if (packet.pkt)
        m_bytes -= packet.pkt->size;
    return packet;
}

void ZupPacketQueue::clear()
{
    for (ZupPacket &p : m_packets)
        av_packet_free(&p.pkt);
    m_packets.clear();
    m_bytes = 0;
}
