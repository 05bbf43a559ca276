// Test helpers for calls on generated audio.
#include "tests/core/core_files/MurrexCore/CallAudio.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

namespace murrex::test {

// Every window's best match counts equally, so one window spoiled by a lost packet barely moves
// the median. Only positive correlations can win. When no window qualifies the result is 0 and
// delayOut is left unwritten.
double windowedCorrelation(const std::vector<int16_t>& sent, const std::vector<int16_t>& received, int rate,
    size_t maxDelay, size_t* delayOut)
{
    const size_t window = size_t(rate) / 5; // 200 ms
    std::vector<double> best;
    std::map<size_t, int> delays;
    // Skips the first half second, and needs room behind each window for the longest delay. With
    // 32000 received samples at 8000 Hz and maxDelay 4000, start runs from 4000 to 26400, giving
    // 15 windows.
    for (size_t start = size_t(rate) / 2; start + window + maxDelay <= received.size() && start + window <= sent.size();
         start += window) {
        double top = 0;
        size_t topDelay = 0;
        double ss = 0;
        for (size_t i = 0; i < window; ++i)
            ss += double(sent[start + i]) * sent[start + i];
        if (ss < 1e3 * double(window))
            continue; // a quiet stretch says nothing
        for (size_t d = 0; d <= maxDelay; ++d) {
            double sr = 0, rr = 0;
            const int16_t* r = received.data() + start + d;
            const int16_t* s = sent.data() + start;
            for (size_t i = 0; i < window; ++i) {
                sr += double(s[i]) * r[i];
                rr += double(r[i]) * r[i];
            }
            if (rr > 0) {
                const double c = sr / std::sqrt(ss * rr);
                if (c > top) {
                    top = c;
                    topDelay = d;
                }
            }
        }
        best.push_back(top);
        // Delays are counted in whole milliseconds, so 1603 and 1606 samples at 8000 Hz both fall
        // in bin 200, reported as 1600.
        ++delays[topDelay / size_t(std::max(rate / 1000, 1))];
    }
    if (best.empty())
        return 0;
    std::sort(best.begin(), best.end());
    if (delayOut) {
        auto most = std::max_element(delays.begin(), delays.end(), [](auto& a, auto& b) { return a.second < b.second; });
        *delayOut = most->first * size_t(std::max(rate / 1000, 1));
    }
    return best[best.size() / 2];
}

RawPeer::RawPeer(bool ipv6)
{
    if (auto s = core::MediaSocket::openBound(ipv6, std::chrono::milliseconds(2000))) {
        socket = std::move(*s);
        address = *core::MediaAddress::parse(ipv6 ? "::1" : "127.0.0.1", socket.localPort());
    }
}

std::optional<std::vector<uint8_t>> RawPeer::receive(core::MediaAddress* from)
{
    std::vector<uint8_t> buffer(65536);
    core::MediaAddress source;
    const long n = socket.receiveFrom(buffer.data(), buffer.size(), source);
    // A negative length becomes nullopt, while an empty datagram yields an empty vector; from is
    // written only on success.
    if (n < 0)
        return std::nullopt;
    buffer.resize(size_t(n));
    if (from)
        *from = source;
    return buffer;
}

void RawPeer::sendTo(const std::vector<uint8_t>& bytes, const core::MediaAddress& to) const
{
    socket.sendTo(bytes.data(), bytes.size(), to);
}

}
