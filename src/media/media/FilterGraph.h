#pragma once

#include <QString>

extern "C" {
#include <libavutil/rational.h>
}

struct AVFilterContext;
struct AVFilterGraph;
struct AVFrame;

namespace lumetra {

// How much longer playing takes than the file's own time under the given filters: the "setpts" factor of
// a video chain ("setpts=2.0*PTS" gives 2) and the reciprocal product of the "atempo" factors of an audio
// chain ("atempo=0.5" gives 2). 1 when the chain names no speed.
double setptsFactor(const QString& videoFilters);
double atempoFactor(const QString& audioFilters);

// One libavfilter chain from decoded frames to the frames the player shows or plays: the user's
// description followed by a conversion to 32-bit BGRA pictures or to signed 16-bit stereo sound.
class FilterGraph {
public:
    FilterGraph() = default;
    ~FilterGraph();
    FilterGraph(const FilterGraph&) = delete;
    FilterGraph& operator=(const FilterGraph&) = delete;

    // Built for frames shaped like shape (size and pixel format, or rate, sample format and channels).
    bool configureVideo(const AVFrame* shape, AVRational timeBase, const QString& filters, QString* error);
    bool configureAudio(const AVFrame* shape, AVRational timeBase, const QString& filters, int outputRate,
                        QString* error);
    // True when frame differs in shape from the frames the chain was built for.
    bool needsRebuild(const AVFrame* frame) const;
    void reset();
    bool isConfigured() const { return graph_ != nullptr; }

    // Feeds one decoded frame (nullptr: the end of the stream). Returns an FFmpeg error code.
    int push(AVFrame* frame);
    // 0 with a frame in out, AVERROR(EAGAIN) when more input is needed, AVERROR_EOF at the end.
    int pull(AVFrame* out);
    AVRational outputTimeBase() const;

private:
    bool link(const QString& chain, QString* error);

    AVFilterGraph* graph_ = nullptr;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    int width_ = 0, height_ = 0, format_ = -1, sampleRate_ = 0, channels_ = 0;
};

QString ffmpegError(int code);

} // namespace lumetra
