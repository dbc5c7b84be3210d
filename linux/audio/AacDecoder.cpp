/*
 * Decodes AAC held in memory to 16-bit interleaved samples through FFmpeg. openFile loads the
 * bytes, readFileInfo opens the demuxer and decoder on them and decodes the first frame to learn
 * the layout, and onReadFrames then hands out samples, decoding more as the pending buffer runs
 * dry. FFmpeg reaches the bytes through two callbacks that share readPosition. Rewinding rebuilds
 * the whole stream from the same bytes, and a backward seek is a rewind followed by decoding and
 * discarding. The layout found by readFileInfo stays fixed through rewinds, so a reopened stream
 * must decode to the same channels and rate.
 */
#include "linux/audio/AacDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>

#include "tarvo/Log.h"

namespace tarvo {
namespace audio {

namespace {

// The demuxer's read buffer.
constexpr int IO_BUFFER_BYTES = 32 * 1024;
// Bytes and time the demuxer may look at to find the stream's layout.
constexpr int64_t PROBE_BYTES = 1 << 20;
// AV_TIME_BASE counts microseconds, 1,000,000 to the second, so this allows five seconds of
// stream.
constexpr int64_t ANALYZE_MICROSECONDS = 5 * AV_TIME_BASE;
// More samples than any AAC frame holds (1024, 2048 with spectral band
// replication, 960 in some profiles); a frame claiming more is refused.
constexpr int MAX_FRAME_SAMPLES = 1 << 14;
// The demuxers admitted: MP4 (FFmpeg's "mov" family) and ADTS ("aac").
const char* const FORMAT_WHITELIST = "mov,aac";

std::string errorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace

AacDecoder::~AacDecoder() { closeStream(); }

bool AacDecoder::isAvailable() {
  return avcodec_find_decoder(AV_CODEC_ID_AAC) != nullptr && av_find_input_format("mov") != nullptr &&
         av_find_input_format("aac") != nullptr;
}

// Any earlier stream is closed first, because its demuxer reads from the file vector that is
// replaced here. An empty regular file passes this method and fails in readFileInfo, where the
// demuxer finds no bytes.
bool AacDecoder::openFile(const std::string& filePath) {
  closeStream();
  ready = false;
  forgetLayout();
  path = filePath;
  file.clear();
  FILE* input = std::fopen(filePath.c_str(), "rb");
  if (input == nullptr) {
    VREK_LOG_ERROR("Cannot open AAC file with path \"%s\"", filePath.c_str());
    return false;
  }
  struct stat status;
  // The check is made on the open handle, not on the path, so the file measured is the file read.
  if (fstat(fileno(input), &status) != 0 || !S_ISREG(status.st_mode) ||
      static_cast<uint64_t>(status.st_size) > MAX_FILE_BYTES) {
    VREK_LOG_ERROR("AAC file \"%s\" is not a regular file of at most %zu bytes", filePath.c_str(), MAX_FILE_BYTES);
    std::fclose(input);
    return false;
  }
  file.resize(static_cast<size_t>(status.st_size));
  const size_t read = file.empty() ? 0 : std::fread(file.data(), 1, file.size(), input);
  // The error flag must be taken before fclose, which ends the use of the handle.
  const bool failed = std::ferror(input) != 0;
  std::fclose(input);
  // A file that shrank after fstat gives fewer bytes than announced; the vector is cut to what
  // really arrived, so no zero padding reaches the demuxer.
  file.resize(read);
  if (failed) {
    VREK_LOG_ERROR("Error while reading AAC file \"%s\"", filePath.c_str());
    file.clear();
    return false;
  }
  return true;
}

// FFmpeg's read callback: copies up to size bytes from readPosition and advances it. With 100
// bytes left and a request for 32768 it returns 100, and the next call answers AVERROR_EOF, which
// is how the end must be told, not by 0.
int AacDecoder::readMemory(void* opaque, uint8_t* buffer, int size) {
  AacDecoder* self = static_cast<AacDecoder*>(opaque);
  if (size <= 0) return 0;
  const size_t remaining = self->file.size() - std::min(self->readPosition, self->file.size());
  if (remaining == 0) return AVERROR_EOF;
  const size_t count = std::min(remaining, static_cast<size_t>(size));
  std::memcpy(buffer, self->file.data() + self->readPosition, count);
  self->readPosition += count;
  return static_cast<int>(count);
}

// FFmpeg's seek callback. A refused seek leaves readPosition as it was. A target equal to the size
// is accepted, and the next read then reports the end.
int64_t AacDecoder::seekMemory(void* opaque, int64_t offset, int whence) {
  AacDecoder* self = static_cast<AacDecoder*>(opaque);
  const int64_t size = static_cast<int64_t>(self->file.size());
  // With AVSEEK_SIZE the demuxer only asks for the length, so the position must not move.
  if (whence & AVSEEK_SIZE) return size;
  int64_t target;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
      target = offset;
      break;
    case SEEK_CUR:
      target = static_cast<int64_t>(self->readPosition) + offset;
      break;
    case SEEK_END:
      target = size + offset;
      break;
    default:
      return AVERROR(EINVAL);
  }
  // Offsets come from the file: anything outside it is refused.
  if (offset < -size || offset > size || target < 0 || target > size) return AVERROR(EINVAL);
  self->readPosition = static_cast<size_t>(target);
  return target;
}

// Builds the chain in order: memory reader, demuxer, stream choice, decoder. Each failure goes
// through closeStream, which copes with a half-built chain because members not yet made are null.
// The sample converter is left to appendFrame, since its input format is known only from a decoded
// frame.
bool AacDecoder::openStream() {
  closeStream();
  readPosition = 0;
  format = avformat_alloc_context();
  uint8_t* ioBuffer = static_cast<uint8_t*>(av_malloc(IO_BUFFER_BYTES));
  if (format != nullptr && ioBuffer != nullptr) {
    io = avio_alloc_context(ioBuffer, IO_BUFFER_BYTES, 0, this, &AacDecoder::readMemory, nullptr,
                            &AacDecoder::seekMemory);
  }
  if (io == nullptr) {
    // Without an AVIOContext nothing owns the buffer yet, so it is freed here; once io exists,
    // closeStream frees it.
    av_free(ioBuffer);
    VREK_LOG_ERROR("Out of memory while opening AAC file \"%s\"", path.c_str());
    closeStream();
    return false;
  }
  // The reader, limits and whitelists must be set before avformat_open_input, which already reads
  // and probes the data. With pb set, no file name is needed.
  format->pb = io;
  format->flags |= AVFMT_FLAG_CUSTOM_IO;
  format->probesize = PROBE_BYTES;
  format->max_analyze_duration = ANALYZE_MICROSECONDS;
  av_opt_set(format, "format_whitelist", FORMAT_WHITELIST, 0);
  av_opt_set(format, "codec_whitelist", "aac", 0);
  int result = avformat_open_input(&format, nullptr, nullptr, nullptr);
  if (result < 0) {
    // avformat_open_input frees the context on failure.
    VREK_LOG_ERROR("AAC file \"%s\" is neither MP4 nor ADTS audio: %s", path.c_str(), errorText(result).c_str());
    closeStream();
    return false;
  }
  result = avformat_find_stream_info(format, nullptr);
  if (result < 0) {
    VREK_LOG_ERROR("Could not read the streams of AAC file \"%s\": %s", path.c_str(), errorText(result).c_str());
    closeStream();
    return false;
  }
  const AVCodec* decoder = nullptr;
  streamIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (streamIndex < 0 || decoder == nullptr || format->streams[streamIndex]->codecpar->codec_id != AV_CODEC_ID_AAC) {
    VREK_LOG_ERROR("File \"%s\" holds no AAC audio", path.c_str());
    closeStream();
    return false;
  }
  codec = avcodec_alloc_context3(decoder);
  packet = av_packet_alloc();
  frame = av_frame_alloc();
  if (codec == nullptr || packet == nullptr || frame == nullptr ||
      avcodec_parameters_to_context(codec, format->streams[streamIndex]->codecpar) < 0) {
    VREK_LOG_ERROR("Out of memory while opening AAC file \"%s\"", path.c_str());
    closeStream();
    return false;
  }
  result = avcodec_open2(codec, decoder, nullptr);
  if (result < 0) {
    VREK_LOG_ERROR("Could not open the AAC decoder for \"%s\": %s", path.c_str(), errorText(result).c_str());
    closeStream();
    return false;
  }
  return true;
}

// Releases the stream and resets its state; repeated calls do nothing more. The channels,
// sampleRate and position members are left alone, because onRewind needs the known layout to
// survive.
void AacDecoder::closeStream() {
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&codec);
  swr_free(&resampler);
  if (format != nullptr) avformat_close_input(&format);
  // The demuxer goes first, since it uses io; with custom I/O it leaves io to its owner. The
  // buffer is freed through io->buffer because FFmpeg may have replaced the one allocated in
  // openStream.
  if (io != nullptr) {
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
  streamIndex = -1;
  demuxerEnded = false;
  decoderEnded = false;
  converterFormat = -1;
  converterChannels = 0;
  converterRate = 0;
  pending.clear();
  pendingStart = 0;
}

bool AacDecoder::readFileInfo(FileInfo& fileInfo) {
  ready = false;
  forgetLayout();
  // Zero channels tells appendFrame to take the layout from the next frame.
  channels = 0;
  sampleRate = 0;
  if (file.empty() && path.empty()) {
    VREK_LOG_ERROR("Audio file is not open in AacDecoder");
    return false;
  }
  // The layout is that of the first decoded frame, which also tells that
  // the file really decodes.
  if (!openStream() || decodeMore() <= 0) {
    VREK_LOG_ERROR("Could not read audio file properties. File: %s", path.c_str());
    closeStream();
    return false;
  }
  int64_t frames = 0;
  if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
    // Converts microseconds to frames: 2,500,000 at 44100 Hz gives 110250. An unknown duration
    // leaves 0.
    frames = av_rescale(format->duration, sampleRate, AV_TIME_BASE);
  }
  if (!acceptLayout(path, channels, sampleRate, frames, info)) {
    closeStream();
    return false;
  }
  // The frame decoded for the layout is still pending, so the first read starts with it and
  // nothing is lost.
  position = 0;
  info.name = fileInfo.name;
  ready = true;
  fileInfo.frames = info.frames;
  fileInfo.bitsPerSample = info.bitsPerSample;
  fileInfo.channels = info.channels;
  fileInfo.sampleRate = info.sampleRate;
  return true;
}

// Asks the decoder for a frame first and feeds it a packet only when it wants input. Progress is
// judged by the growth of pending, so callers come here with no samples left over.
int AacDecoder::decodeMore() {
  const size_t before = pending.size();
  while (true) {
    int result = avcodec_receive_frame(codec, frame);
    if (result == 0) {
      const bool appended = appendFrame(frame);
      av_frame_unref(frame);
      if (!appended) return -1;
      if (pending.size() > before) return 1;
      continue;
    }
    if (result == AVERROR_EOF) {
      decoderEnded = true;
      return 0;
    }
    if (result != AVERROR(EAGAIN)) {
      VREK_LOG_ERROR("Error while decoding AAC file \"%s\": %s", path.c_str(), errorText(result).c_str());
      return -1;
    }
    if (demuxerEnded) {
      // Drained without an end: nothing more comes.
      decoderEnded = true;
      return 0;
    }
    result = av_read_frame(format, packet);
    if (result < 0) {
      if (result != AVERROR_EOF) {
        VREK_LOG_WARNING("AAC file \"%s\" ends early: %s", path.c_str(), errorText(result).c_str());
      }
      demuxerEnded = true;
      // A null packet starts draining: the decoder gives out the frames it still holds, then
      // reports AVERROR_EOF. A read error takes the same path, so audio decoded before it is still
      // played.
      avcodec_send_packet(codec, nullptr);
      continue;
    }
    if (packet->stream_index == streamIndex) {
      result = avcodec_send_packet(codec, packet);
      // A damaged packet is skipped, as players do; the next one may decode.
      if (result < 0 && result != AVERROR(EAGAIN)) {
        VREK_LOG_DEBUG("Skipped a damaged AAC packet in \"%s\": %s", path.c_str(), errorText(result).c_str());
      }
    }
    av_packet_unref(packet);
  }
}

bool AacDecoder::appendFrame(const AVFrame* decoded) {
  const int frameChannels = decoded->ch_layout.nb_channels;
  if (decoded->nb_samples <= 0) return true;
  if (decoded->nb_samples > MAX_FRAME_SAMPLES) {
    VREK_LOG_ERROR("AAC file \"%s\" decodes to a frame of %d samples", path.c_str(), decoded->nb_samples);
    return false;
  }
  if (channels == 0) {
    if (frameChannels < 1 || frameChannels > 2) {
      VREK_LOG_ERROR("Unsupported audio format, channel count is %d. File: %s", frameChannels, path.c_str());
      return false;
    }
    channels = frameChannels;
    sampleRate = decoded->sample_rate;
  }
  if (frameChannels != channels || decoded->sample_rate != sampleRate) {
    VREK_LOG_ERROR("AAC file \"%s\" changes its channels or sample rate", path.c_str());
    return false;
  }
  // The converter only changes the sample format, with equal rates on both sides, and is rebuilt
  // if a later frame arrives in another format.
  if (resampler == nullptr || decoded->format != converterFormat) {
    swr_free(&resampler);
    AVChannelLayout inputLayout;
    AVChannelLayout outputLayout;
    av_channel_layout_default(&outputLayout, channels);
    if (decoded->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
      av_channel_layout_default(&inputLayout, channels);
    } else if (av_channel_layout_copy(&inputLayout, &decoded->ch_layout) < 0) {
      return false;
    }
    const int result = swr_alloc_set_opts2(&resampler, &outputLayout, AV_SAMPLE_FMT_S16, sampleRate, &inputLayout,
                                           static_cast<AVSampleFormat>(decoded->format), sampleRate, 0, nullptr);
    av_channel_layout_uninit(&inputLayout);
    av_channel_layout_uninit(&outputLayout);
    if (result < 0 || swr_init(resampler) < 0) {
      VREK_LOG_ERROR("Cannot convert the samples of AAC file \"%s\"", path.c_str());
      swr_free(&resampler);
      return false;
    }
    converterFormat = decoded->format;
  }
  // Samples already handed out are dropped before the buffer grows, so it does not keep the whole
  // track.
  if (pendingStart > 0) {
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(pendingStart));
    pendingStart = 0;
  }
  const size_t old = pending.size();
  pending.resize(old + static_cast<size_t>(decoded->nb_samples) * channels);
  // The pointer is taken after the resize, which may move the storage. A stereo frame of 1024
  // samples adds 2048 values.
  uint8_t* out = reinterpret_cast<uint8_t*>(pending.data() + old);
  const int converted = swr_convert(resampler, &out, decoded->nb_samples,
                                    const_cast<const uint8_t**>(decoded->extended_data), decoded->nb_samples);
  if (converted < 0) {
    VREK_LOG_ERROR("Cannot convert the samples of AAC file \"%s\"", path.c_str());
    pending.resize(old);
    return false;
  }
  pending.resize(old + static_cast<size_t>(converted) * channels);
  return true;
}

// Returns fewer frames than asked only at the end of the audio, and -1 on an error. pendingStart
// counts single values, not frames: after 300 frames of a 1024-frame stereo block it is 600, and
// (2048 - 600) / 2 = 724 frames remain.
int64_t AacDecoder::onReadFrames(uint8_t* buffer, int64_t frames) {
  if (codec == nullptr || channels <= 0) {
    VREK_LOG_ERROR("AAC file \"%s\" is not open", path.c_str());
    return -1;
  }
  int64_t delivered = 0;
  while (delivered < frames) {
    const size_t available = (pending.size() - pendingStart) / channels;
    if (available == 0) {
      if (decoderEnded) break;
      const int more = decodeMore();
      if (more < 0) return -1;
      if (more == 0) break;
      continue;
    }
    const size_t take = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(available), frames - delivered));
    std::memcpy(buffer + static_cast<size_t>(delivered) * channels * sizeof(int16_t), pending.data() + pendingStart,
                take * channels * sizeof(int16_t));
    pendingStart += take * channels;
    delivered += static_cast<int64_t>(take);
    if (pendingStart == pending.size()) {
      pending.clear();
      pendingStart = 0;
    }
  }
  position += delivered;
  return delivered;
}

// Reopens the stream at its first byte. If that fails the codec is null, so later reads answer -1.
bool AacDecoder::onRewind() {
  if (!openStream()) return false;
  position = 0;
  return true;
}

float AacDecoder::tell() {
  if (!ready || sampleRate <= 0) return 0.0f;
  return static_cast<float>(static_cast<double>(position) / sampleRate);
}

void AacDecoder::seek(float seconds) {
  if (!ready) return;
  // NaN and negative times go to the start. The announced length is the
  // container's estimate and may fall short of the decoded audio, so a time
  // past the end is not clamped to it: decoding stops at the real end.
  double target = static_cast<double>(seconds) * sampleRate;
  if (!(target > 0.0)) target = 0.0;
  // The cap keeps the conversion to int64_t defined for huge or infinite times.
  target = std::min(target, static_cast<double>(INT64_MAX / 2));
  const int64_t targetFrame = static_cast<int64_t>(target);
  // Only a backward seek reopens the stream; a forward one decodes on from here.
  if (targetFrame < position && !onRewind()) {
    VREK_LOG_ERROR("Cannot seek in AAC file \"%s\"", path.c_str());
    return;
  }
  std::vector<uint8_t> scratch(4096 * static_cast<size_t>(channels) * sizeof(int16_t));
  // At 44100 Hz, 2.5 seconds is frame 110250: from the start, 26 reads of 4096 frames and one of
  // 3754. onReadFrames advances position, and the end of the audio or an error stops the loop
  // early.
  while (position < targetFrame) {
    const int64_t want = std::min<int64_t>(4096, targetFrame - position);
    if (onReadFrames(scratch.data(), want) <= 0) break;
  }
}

// The library's one registration: loading the module registers the decoder
// when FFmpeg can serve it.
SPClass AacDecoder::classObject =
    AacDecoder::isAvailable() ? InstantiableClassT<AacDecoder>::getInstance(CLASS_NAME) : SPClass();

}  // namespace audio
}  // namespace tarvo
