// mendo-mkdemo: writes the demo clip the README's start command opens. Three balls bounce over
// a slowly shifting gradient sprinkled with salt-and-pepper noise, so every filter has something
// to show: the median clears the noise, dilation and erosion grow and shrink the balls.
//
//   mendo-mkdemo OUTPUT.avi
//
// It is written with the program's own AVI writer at the rate Save uses, so the repository
// holds no video file.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "image/dib.h"
#include "image/framelist.h"
#include "video/aviwriter.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFrames = 48;
constexpr DWORD kRate = 15;
constexpr int kNoisePerMille = 12;  // pixels in a thousand turned black or white

struct Ball {
    double x, y, dx, dy, r;
    BYTE b, g, rd;
};

class CNoise {
public:
    std::uint32_t Next()
    {
        m_nState = m_nState * 1664525u + 1013904223u;
        return m_nState >> 8;
    }

private:
    std::uint32_t m_nState = 12345u;
};

// Positions bounce between the walls: a ball's path is a triangle wave of time.
double Bounce(double p0, double v, int t, double nMin, double nMax)
{
    const double nSpan = nMax - nMin;
    double p = std::fmod(p0 - nMin + v * t, 2 * nSpan);
    if (p < 0)
        p += 2 * nSpan;
    return nMin + (p <= nSpan ? p : 2 * nSpan - p);
}

// A smooth wash of colour that drifts a little from frame to frame.
void PaintBackground(CDib& dib, int t)
{
    const DWORD nLine = dib.GetLineWidth();
    const double nPhase = 0.08 * t;
    for (int y = 0; y < kHeight; ++y) {
        BYTE* pRow = dib.GetBits() + std::size_t(kHeight - 1 - y) * nLine;
        for (int x = 0; x < kWidth; ++x) {
            const double u = double(x) / kWidth;
            const double v = double(y) / kHeight;
            BYTE* p = pRow + 3 * x;
            p[0] = BYTE(150 + 70 * std::sin(3.0 * u + nPhase));
            p[1] = BYTE(110 + 60 * std::sin(2.5 * v + 1.3 * u - nPhase));
            p[2] = BYTE(90 + 60 * std::cos(2.0 * (u + v) + nPhase));
        }
    }
}

void PaintBall(CDib& dib, const Ball& ball, int t)
{
    const double cx = Bounce(ball.x, ball.dx, t, ball.r, kWidth - 1 - ball.r);
    const double cy = Bounce(ball.y, ball.dy, t, ball.r, kHeight - 1 - ball.r);
    const DWORD nLine = dib.GetLineWidth();
    for (int y = int(cy - ball.r); y <= int(cy + ball.r); ++y) {
        for (int x = int(cx - ball.r); x <= int(cx + ball.r); ++x) {
            if (x < 0 || y < 0 || x >= kWidth || y >= kHeight)
                continue;
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > ball.r * ball.r)
                continue;
            BYTE* p = dib.GetBits() + std::size_t(kHeight - 1 - y) * nLine + 3 * std::size_t(x);
            p[0] = ball.b;
            p[1] = ball.g;
            p[2] = ball.rd;
        }
    }
}

void Sprinkle(CDib& dib, CNoise& noise)
{
    const DWORD nLine = dib.GetLineWidth();
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (noise.Next() % 1000 >= kNoisePerMille)
                continue;
            const BYTE v = (noise.Next() & 1) ? 255 : 0;
            BYTE* p = dib.GetBits() + std::size_t(y) * nLine + 3 * std::size_t(x);
            p[0] = p[1] = p[2] = v;
        }
    }
}

bool MakeFrames(CFrameList* pFrames)
{
    const Ball balls[] = {
        {60, 50, 7.0, 4.5, 28, 40, 60, 230},
        {200, 150, -5.5, 6.0, 22, 230, 190, 40},
        {150, 90, 4.0, -7.5, 16, 60, 220, 90},
    };
    CNoise noise;
    pFrames->reserve(kFrames);
    for (int t = 0; t < kFrames; ++t) {
        CDib dib;
        if (!dib.Create(kWidth, kHeight, 24))
            return false;
        PaintBackground(dib, t);
        for (const Ball& ball : balls)
            PaintBall(dib, ball, t);
        Sprinkle(dib, noise);
        pFrames->push_back(std::move(dib));
    }
    return true;
}

bool WriteVideo(const char* pszPath, const CFrameList& frames)
{
    CAviWriter writer(pszPath, kRate);
    if (!writer.OpenWrite() || !writer.CopyFormat(0, frames) || !writer.CreateStream() ||
        !writer.MakeCompressedStream())
        return false;
    for (int i = 0; i < int(frames.size()); ++i)
        if (!writer.WriteFrame(i, frames))
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: mendo-mkdemo OUTPUT.avi\n");
        return 2;
    }
    CFrameList frames;
    if (!MakeFrames(&frames)) {
        std::fprintf(stderr, "mendo-mkdemo: out of memory\n");
        return 1;
    }
    return WriteVideo(argv[1], frames) ? 0 : 1;
}
