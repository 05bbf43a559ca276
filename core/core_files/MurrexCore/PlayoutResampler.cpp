// Resampling through libsamplerate's fastest band-limited converter.
#include "core/core_files/MurrexCore/PlayoutResampler.h"

#include <samplerate.h>

#include <algorithm>
#include <iterator>

namespace murrex::core {

// Converts mono 16-bit blocks from one sample rate to another through float buffers held in the
// object. A successful reset() must come before process(), which otherwise returns 0. The
// converter made there is reused until the rates change or the object dies.
PlayoutResampler::~PlayoutResampler()
{
    if (m_state)
        src_delete(static_cast<SRC_STATE*>(m_state));
}

bool PlayoutResampler::reset(int fromRate, int toRate)
{
    if (fromRate <= 0 || toRate <= 0)
        return false;
    // Unchanged rates keep the converter and clear only its history, so the new stream hears
    // nothing of the old.
    if (m_state && fromRate == m_from && toRate == m_to) {
        src_reset(static_cast<SRC_STATE*>(m_state));
        return true;
    }
    if (m_state)
        src_delete(static_cast<SRC_STATE*>(m_state));
    int error = 0;
    m_state = src_new(SRC_SINC_FASTEST, 1, &error);
    m_from = fromRate;
    m_to = toRate;
    return m_state != nullptr;
}

size_t PlayoutResampler::process(const int16_t* in, size_t count, int16_t* out, size_t capacity)
{
    if (!m_state || !in || !out)
        return 0;
    count = std::min(count, std::size(m_in));
    capacity = std::min(capacity, std::size(m_out));
    src_short_to_float_array(in, m_in, int(count));
    SRC_DATA data {};
    data.data_in = m_in;
    data.input_frames = long(count);
    data.data_out = m_out;
    data.output_frames = long(capacity);
    // Output over input: 8000 to 16000 Hz gives 2.0, so 160 samples become about 320.
    data.src_ratio = double(m_to) / double(m_from);
    if (src_process(static_cast<SRC_STATE*>(m_state), &data) != 0)
        return 0;
    src_float_to_short_array(m_out, out, int(data.output_frames_gen));
    return size_t(data.output_frames_gen);
}

}
