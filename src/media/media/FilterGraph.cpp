#include "media/FilterGraph.h"

#include <QRegularExpression>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
}

namespace lumetra {

namespace {

double firstFactor(const QString& text, const QRegularExpression& pattern) {
    const QRegularExpressionMatch match = pattern.match(text);
    bool ok = false;
    const double value = match.hasMatch() ? match.captured(1).toDouble(&ok) : 0;
    return ok && value > 0 ? value : 1.0;
}

} // namespace

QString ffmpegError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

double setptsFactor(const QString& videoFilters) {
    static const QRegularExpression pattern(QStringLiteral(R"(setpts\s*=\s*([0-9]*\.?[0-9]+)\s*\*\s*PTS)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return firstFactor(videoFilters, pattern);
}

double atempoFactor(const QString& audioFilters) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(atempo\s*=\s*(?:tempo\s*=\s*)?([0-9]*\.?[0-9]+))"),
        QRegularExpression::CaseInsensitiveOption);
    double tempo = 1;
    for (auto it = pattern.globalMatch(audioFilters); it.hasNext();) {
        bool ok = false;
        const double value = it.next().captured(1).toDouble(&ok);
        if (ok && value > 0) {
            tempo *= value;
        }
    }
    return 1.0 / tempo;
}

FilterGraph::~FilterGraph() {
    reset();
}

void FilterGraph::reset() {
    avfilter_graph_free(&graph_);
    source_ = nullptr;
    sink_ = nullptr;
    width_ = height_ = sampleRate_ = channels_ = 0;
    format_ = -1;
}

bool FilterGraph::needsRebuild(const AVFrame* frame) const {
    if (!graph_) {
        return true;
    }
    if (frame->width > 0) {
        return frame->width != width_ || frame->height != height_ || frame->format != format_;
    }
    return frame->sample_rate != sampleRate_ || frame->format != format_ ||
           frame->ch_layout.nb_channels != channels_;
}

bool FilterGraph::configureVideo(const AVFrame* shape, AVRational timeBase, const QString& filters,
                                 QString* error) {
    reset();
    graph_ = avfilter_graph_alloc();
    const AVRational aspect =
        shape->sample_aspect_ratio.num > 0 ? shape->sample_aspect_ratio : AVRational{1, 1};
    const QString args = QStringLiteral("video_size=%1x%2:pix_fmt=%3:time_base=%4/%5:pixel_aspect=%6/%7")
                             .arg(shape->width)
                             .arg(shape->height)
                             .arg(shape->format)
                             .arg(timeBase.num)
                             .arg(timeBase.den)
                             .arg(aspect.num)
                             .arg(aspect.den);
    int rc = avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in",
                                          args.toUtf8().constData(), nullptr, graph_);
    if (rc >= 0) {
        rc = avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                          graph_);
    }
    if (rc < 0) {
        *error = ffmpegError(rc);
        reset();
        return false;
    }
    width_ = shape->width;
    height_ = shape->height;
    format_ = shape->format;
    const QString conversion = QStringLiteral("format=bgra");
    return link(filters.trimmed().isEmpty() ? conversion : filters.trimmed() + QLatin1Char(',') + conversion,
                error);
}

bool FilterGraph::configureAudio(const AVFrame* shape, AVRational timeBase, const QString& filters,
                                 int outputRate, QString* error) {
    reset();
    graph_ = avfilter_graph_alloc();
    char layoutText[128] = {};
    av_channel_layout_describe(&shape->ch_layout, layoutText, sizeof layoutText);
    const char* formatName = av_get_sample_fmt_name(AVSampleFormat(shape->format));
    const QString args = QStringLiteral("time_base=%1/%2:sample_rate=%3:sample_fmt=%4:channel_layout=%5")
                             .arg(timeBase.num)
                             .arg(timeBase.den)
                             .arg(shape->sample_rate)
                             .arg(QString::fromLatin1(formatName ? formatName : "s16"))
                             .arg(QString::fromLatin1(layoutText));
    int rc = avfilter_graph_create_filter(&source_, avfilter_get_by_name("abuffer"), "in",
                                          args.toUtf8().constData(), nullptr, graph_);
    if (rc >= 0) {
        rc = avfilter_graph_create_filter(&sink_, avfilter_get_by_name("abuffersink"), "out", nullptr,
                                          nullptr, graph_);
    }
    if (rc < 0) {
        *error = ffmpegError(rc);
        reset();
        return false;
    }
    sampleRate_ = shape->sample_rate;
    format_ = shape->format;
    channels_ = shape->ch_layout.nb_channels;
    const QString conversion =
        QStringLiteral("aformat=sample_fmts=s16:sample_rates=%1:channel_layouts=stereo").arg(outputRate);
    return link(filters.trimmed().isEmpty() ? conversion : filters.trimmed() + QLatin1Char(',') + conversion,
                error);
}

bool FilterGraph::link(const QString& chain, QString* error) {
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source_;
    outputs->pad_idx = 0;
    outputs->next = nullptr;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink_;
    inputs->pad_idx = 0;
    inputs->next = nullptr;
    int rc = avfilter_graph_parse_ptr(graph_, chain.toUtf8().constData(), &inputs, &outputs, nullptr);
    if (rc >= 0) {
        rc = avfilter_graph_config(graph_, nullptr);
    }
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (rc < 0) {
        *error = QStringLiteral("The filters \"%1\" cannot be used: %2").arg(chain, ffmpegError(rc));
        reset();
        return false;
    }
    return true;
}

int FilterGraph::push(AVFrame* frame) {
    return av_buffersrc_add_frame_flags(source_, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
}

int FilterGraph::pull(AVFrame* out) {
    return av_buffersink_get_frame(sink_, out);
}

AVRational FilterGraph::outputTimeBase() const {
    return av_buffersink_get_time_base(sink_);
}

} // namespace lumetra
