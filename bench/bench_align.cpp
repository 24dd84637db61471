// Exposure alignment of three synthetic 36 MP photos, against OpenCV's stock
// aligner on the same input, and of a 36 MP tripod bracket of a room at night
// whose darkest and brightest frames the median bitmaps cannot place.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include "IQImageConvert.h"
#include "SyntheticScene.h"
#include "align.h"

namespace {

const std::vector<cv::Mat> &series()
{
    static std::vector<cv::Mat> photos = [] {
        const cv::Size size(7360, 4912);
        cv::RNG rng(7);
        cv::Mat coarse(size.height / 64 + 40, size.width / 64 + 40, CV_8UC3);
        rng.fill(coarse, cv::RNG::UNIFORM, 0, 256);
        cv::Mat scene;
        cv::resize(coarse, scene, cv::Size(coarse.cols * 64, coarse.rows * 64), 0, 0, cv::INTER_LINEAR);
        std::vector<cv::Mat> out;
        const cv::Point offsets[] = {{-9, 4}, {0, 0}, {13, -6}};
        const double gains[] = {0.5, 1.0, 1.8};
        for (int i = 0; i < 3; ++i) {
            cv::Mat p;
            scene(cv::Rect(600 + offsets[i].x, 600 + offsets[i].y, size.width, size.height))
                .convertTo(p, -1, gains[i], 0);
            out.push_back(p);
        }
        return out;
    }();
    return photos;
}

void BM_AlignIndexMTB(benchmark::State &state)
{
    const auto &src = series();
    auto align = cv::createAlignIndexMTB(10, 6, true, -1);
    for (auto _ : state) {
        std::vector<cv::Mat> dst;
        align->process(src, dst);
        benchmark::DoNotOptimize(dst.data());
    }
}
BENCHMARK(BM_AlignIndexMTB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StockAlignMTB(benchmark::State &state)
{
    const auto &src = series();
    auto align = cv::createAlignMTB(6, 6, true);
    for (auto _ : state) {
        std::vector<cv::Mat> dst;
        align->process(src, dst);
        benchmark::DoNotOptimize(dst.data());
    }
}
BENCHMARK(BM_StockAlignMTB)->Unit(benchmark::kMillisecond)->UseRealTime();

// Five frames over 13.3 stops, rendered at a fifth of the size and enlarged
// pixel by pixel (edges stay sharp).
const std::vector<cv::Mat> &nightSeries()
{
    static std::vector<cv::Mat> photos = [] {
        SyntheticScene::BracketSpec recipe;
        recipe.size = QSize(1472, 982);
        recipe.exposures = {1.0 / 1024, 0.0098, 0.098, 0.98, 9.8};
        recipe.noiseSigma = 2.0;
        recipe.night = true;
        std::vector<cv::Mat> out;
        for (const QImage &frame : SyntheticScene::renderBracket(recipe)) {
            const cv::Mat small = QImageToMat(frame.convertToFormat(QImage::Format_RGB888), true);
            cv::Mat big;
            cv::resize(small, big, cv::Size(7360, 4910), 0, 0, cv::INTER_NEAREST);
            out.push_back(big);
        }
        return out;
    }();
    return photos;
}

void BM_AlignNightTripod(benchmark::State &state)
{
    const auto &src = nightSeries();
    auto align = cv::createAlignIndexMTB(6, 6, true, 3);
    std::vector<cv::Mat> dst;
    for (auto _ : state) {
        align->process(src, dst);
        benchmark::DoNotOptimize(dst.data());
    }
    // A tripod: nothing should be cut away.
    state.counters["cut_px"] = double(src[0].total() - dst[0].total());
}
BENCHMARK(BM_AlignNightTripod)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
