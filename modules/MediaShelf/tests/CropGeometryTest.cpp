// The crop window's geometry as tables: target sizes read from the
// resolution text, the crop rectangle of a reset view, the zoom steps, the
// canvas, the part of it shown and the part of the picture cut; then the
// crop view itself zoomed by its slider and panned.
#include "modules/MediaShelf/crop/CropGeometry.h"
#include "modules/MediaShelf/crop/CropView.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSlider>

#include <gtest/gtest.h>

using namespace mediashelf;

TEST(CropGeometry, TargetSizes)
{
    const std::vector<std::pair<std::u16string, CropSize>> cases = {
        {u"240x320 : QVGA", {240, 320}},
        {u"1080x1920 : Pictures", {1080, 1920}},
        {u"240x 320 rest", {240, 320}},
        {u"0x0 : none", {0, 0}},
        {u"abc", {0, 0}},
        {u"x", {0, 0}},
        {u"", {0, 0}},
        {u"99999999x1 : huge", {0, 1}},
        {u"-5x10", {0, 10}},
    };
    for (const auto& [text, size] : cases) {
        const CropSize parsed = ParseTargetSize(text);
        EXPECT_EQ(parsed, size) << parsed.width << "x" << parsed.height;
    }
    EXPECT_TRUE(IsCropTarget({240, 320}));
    // A 0 x 0 target means no crop.
    EXPECT_FALSE(IsCropTarget({0, 0}));
    EXPECT_FALSE(IsCropTarget({0, 320}));
}

TEST(CropGeometry, TheCropRectangleOfAResetView)
{
    struct Case
    {
        const char* name;
        int viewWidth, viewHeight;
        CropSize target;
        CropRect rect;
    };
    const std::vector<Case> cases = {
        {"fits: centred, unchanged", 400, 300, {100, 50}, {150, 125, 250, 175}},
        {"too wide: halved and centred on the view", 400, 300, {791, 298}, {2, 3, 397, 151}},
        {"no crop: an empty rectangle in the middle", 400, 300, {0, 0}, {200, 150, 200, 150}},
    };
    for (const auto& c : cases) {
        const CropRect r = ResetCropRect(c.viewWidth, c.viewHeight, c.target);
        EXPECT_EQ(r, c.rect) << c.name << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
}

TEST(CropGeometry, ZoomSteps)
{
    const std::vector<std::pair<int, double>> cases = {{0, 1.0}, {50, 0.5}, {99, 0.01}, {150, 0.01}, {-3, 1.0}};
    for (const auto& [position, fraction] : cases)
        EXPECT_DOUBLE_EQ(ZoomFraction(position), fraction) << position;
}

TEST(CropGeometry, CanvasAndVisibleWindow)
{
    struct Case
    {
        int pw, ph;
        Canvas canvas;
    };
    const std::vector<Case> canvases = {
        {800, 600, {800, 600, 0, 0}},
        {200, 100, {400, 300, 100, 100}},
        {300, 900, {1200, 900, 450, 0}},
        {0, 0, {}},
    };
    for (const auto& c : canvases)
        EXPECT_EQ(CanvasFor(c.pw, c.ph, 400, 300), c.canvas) << c.pw << "x" << c.ph;

    struct Shown
    {
        Canvas canvas;
        double zoom;
        VisibleWindow shown;
    };
    const std::vector<Shown> windows = {
        {{800, 600, 0, 0}, 1.0, {800, 600, 400, 300, 25}},
        {{800, 600, 0, 0}, 0.01, {404, 303, 400, 300, 100}},
        {{400, 300, 100, 100}, 1.0, {400, 300, 400, 300, 100}},
    };
    for (const auto& w : windows)
        EXPECT_EQ(VisibleWindowFor(w.canvas, 400, 300, w.zoom), w.shown) << w.zoom;
}

TEST(CropGeometry, ZoomStepsKeepTheMiddleWhereItWas)
{
    // A 760-pixel window: its image area's middle is at 380, so half a step
    // is kept before the centre.
    struct Case
    {
        int slider;
        double centre;
        int client;
        ZoomAxis axis;
    };
    const std::vector<Case> cases = {
        {0, 0.5, 760, {0, 0, 0.5}}, {50, 0.5, 760, {25, 50, 0.5}}, {99, 0.5, 760, {49.5, 99, 0.5}},
        {99, 1.0, 760, {99, 99, 1.0}}, // never past the end
        {20, 0.0, 760, {0, 20, 0.0}}, {50, 0.5, 0, {25.5, 50, 0.5}}, // no window yet
    };
    for (const auto& c : cases) {
        const ZoomAxis axis = ZoomAxisFor(c.slider, c.centre, c.client, 2, 759);
        EXPECT_EQ(axis, c.axis) << c.slider << " " << c.centre << ": " << axis.position << "/" << axis.maximum;
    }
    // Scrolled, the centre is found again from the position.
    EXPECT_DOUBLE_EQ(CentreOf(25, 50, 760, 2, 759), 0.5);
    EXPECT_DOUBLE_EQ(CentreOf(0, 0, 760, 2, 759), 0.5);

    struct Origin
    {
        int canvas, window;
        double position;
        int maximum, origin;
    };
    for (const auto& o : std::vector<Origin>{
             {800, 404, 0, 99, 0}, {800, 404, 99, 99, 396}, {800, 404, 49.5, 99, 198}, {800, 800, 10, 0, 0}})
        EXPECT_EQ(WindowOrigin(o.canvas, o.window, o.position, o.maximum), o.origin) << o.position;
}

TEST(CropGeometry, PanningMovesAThirdOfTheMouseAgainstItWithinTheRange)
{
    struct Case
    {
        double position;
        int maximum, move, zoomPercent;
        double panned;
    };
    const std::vector<Case> cases = {
        {10, 50, 30, 40, 1}, {10, 50, -30, 40, 19}, {0, 50, 30, 40, 0}, {45, 50, -30, 40, 50},
        {10, 50, 2, 40, 10}, // less than a step
        {10, 50, 30, 0, 10}, // zoomed too little to pan
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(PannedPosition(c.position, c.maximum, c.move, c.zoomPercent), c.panned)
            << c.position << " by " << c.move;
}

TEST(CropGeometry, ThePictureUnderTheCropAndWhereItLands)
{
    struct Case
    {
        const char* name;
        int pw, ph;
        double zoom;
        double position; // of both axes, maximum 50
        CropRect crop;
        CropCut cut;
    };
    const CropSize output{240, 320};
    const std::vector<Case> cases = {
        {"the picture fills the view", 400, 300, 1.0, 0, {100, 50, 220, 210},
            {100, 50, 120, 160, {0, 0, 240, 320}, true}},
        // Letterboxed at (100, 100): the parts off the picture stay empty.
        {"partly off the picture", 200, 100, 1.0, 0, {50, 50, 170, 210}, {0, 0, 70, 100, {100, 100, 240, 300}, true}},
        {"wholly off the picture", 200, 100, 1.0, 0, {310, 10, 370, 90}, {0, 0, 0, 0, {0, 0, 240, 320}, false}},
        // Twice the view, zoomed half way and scrolled to the middle.
        {"zoomed and scrolled", 800, 600, 0.5, 25, {100, 75, 160, 155}, {250, 187, 90, 120, {0, 0, 240, 320}, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Canvas canvas = CanvasFor(c.pw, c.ph, 400, 300);
        const VisibleWindow shown = VisibleWindowFor(canvas, 400, 300, c.zoom);
        const int gx = WindowOrigin(canvas.width, shown.windowWidth, c.position, 50);
        const int gy = WindowOrigin(canvas.height, shown.windowHeight, c.position, 50);
        const CropCut cut = CutUnderCrop(c.crop, canvas, shown, gx, gy, 400, 300, c.pw, c.ph, output);
        EXPECT_EQ(cut, c.cut) << cut.x << "," << cut.y << " " << cut.width << "x" << cut.height << " -> "
                              << cut.destination.left << "," << cut.destination.top << "," << cut.destination.right
                              << "," << cut.destination.bottom;
    }
}

TEST(CropGeometry, TheWholePictureFitsTheTargetTurnedItsWay)
{
    struct Case
    {
        int pw, ph;
        CropSize target, size;
    };
    const std::vector<Case> cases = {
        {200, 120, {240, 320}, {320, 192}}, // lying: the target turned to lie
        {120, 200, {240, 320}, {192, 320}},
        {1000, 1000, {240, 320}, {240, 240}},
        {200, 120, {0, 0}, {200, 120}}, // no target: as it is
        {0, 0, {240, 320}, {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WholePictureSize(c.pw, c.ph, c.target), c.size) << c.pw << "x" << c.ph;
}

TEST(CropGeometry, ADraggedCornerKeepsTheProportionsAndStaysInside)
{
    const CropRect area = ImageArea(400, 300); // 2, 2, 399, 299
    struct Case
    {
        const char* name;
        CropRect rect;
        CropCorner corner;
        CropRect kept;
    };
    const std::vector<Case> cases = {
        {"too wide: the height follows", {100, 100, 220, 200}, CropCorner::BottomRight, {100, 100, 220, 260}},
        {"too narrow: the width follows", {100, 100, 160, 200}, CropCorner::BottomRight, {100, 100, 175, 200}},
        {"past the left: stops inside, the top follows", {-50, 0, 100, 300}, CropCorner::TopLeft, {3, 169, 100, 298}},
        {"past the top: stops inside, the right follows", {100, 50, 300, 150}, CropCorner::TopRight,
            {100, 3, 210, 150}},
        {"already right", {100, 100, 175, 200}, CropCorner::BottomLeft, {100, 100, 175, 200}},
    };
    for (const auto& c : cases) {
        const CropRect r = DragCorner(c.rect, c.corner, 0.75, area);
        EXPECT_EQ(r, c.kept) << c.name << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
}

namespace {

// A picture red on its left half and blue on its right.
QImage halves(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::red);
    for (int y = 0; y < height; ++y)
        for (int x = width / 2; x < width; ++x)
            picture.setPixelColor(x, y, Qt::blue);
    return picture;
}

struct CropFixture
{
    QWidget owner;
    CropView* view = new CropView(&owner);
    QSlider* slider = new QSlider(Qt::Horizontal, &owner);

    CropFixture(const QImage& picture, CropSize target = {240, 320})
    {
        owner.resize(640, 460);
        view->setGeometry(0, 0, 600, 400);
        view->attachZoomSlider(slider);
        owner.show();
        view->setTarget(target);
        view->setPicture(picture);
        view->setCropMode(true);
    }

    // The share of blue in the output's middle row.
    double blueShare() const
    {
        const QImage out = view->output();
        int blue = 0;
        for (int x = 0; x < out.width(); ++x)
            blue += out.pixelColor(x, out.height() / 2).blue() > 128 ? 1 : 0;
        return double(blue) / out.width();
    }
};

} // namespace

TEST(CropView, TheSliderZoomsALargePictureAndTheMousePansIt)
{
    CropFixture f(halves(2400, 1600));
    EXPECT_EQ(f.view->viewSize(), QSize(600, 400));
    EXPECT_TRUE(f.slider->isEnabled());
    EXPECT_EQ(f.view->zoomPercent(), 6);
    // The whole picture in view: the crop in the middle takes both halves.
    EXPECT_NEAR(f.blueShare(), 0.5, 0.1);
    EXPECT_EQ(f.view->output().size(), QSize(240, 320));

    f.slider->setValue(99);
    EXPECT_DOUBLE_EQ(f.view->zoom(), 0.01);
    EXPECT_EQ(f.view->zoomPercent(), 100);
    EXPECT_EQ(f.view->axis(true).maximum, 99);
    EXPECT_NEAR(f.view->axis(true).position, 49.5, 0.01);
    // The crop stays where it is on the screen while the picture moves
    // under it: dragged left, the right (blue) half comes under the crop.
    const CropRect crop = f.view->cropRect();
    EXPECT_NEAR(f.blueShare(), 0.5, 0.1);
    f.view->pan(-400, 0);
    EXPECT_EQ(f.view->cropRect(), crop);
    EXPECT_DOUBLE_EQ(f.view->axis(true).position, 99);
    EXPECT_DOUBLE_EQ(f.blueShare(), 1.0);
    f.view->pan(400, 0);
    EXPECT_DOUBLE_EQ(f.view->axis(true).position, 0);
    EXPECT_DOUBLE_EQ(f.blueShare(), 0.0);
    verdigo::test::grab(&f.owner, "zoomed");

    // Leaving crop mode shows the whole picture again, the slider off at 0.
    f.view->setCropMode(false);
    EXPECT_FALSE(f.slider->isEnabled());
    EXPECT_EQ(f.slider->value(), 0);
    EXPECT_DOUBLE_EQ(f.view->zoom(), 1.0);
}

TEST(CropView, ASmallPictureOrAFaintZoomDoesNotPan)
{
    {
        // Smaller than the view: shown as it is, nothing to zoom or pan.
        CropFixture f(halves(200, 120));
        EXPECT_FALSE(f.slider->isEnabled());
        EXPECT_EQ(f.view->zoomPercent(), 100);
        f.view->pan(-300, -300);
        EXPECT_EQ(f.view->axis(true), ZoomAxis{});
        // Outside the picture the crop's output stays white.
        const QImage out = f.view->output();
        EXPECT_EQ(out.pixelColor(0, 0), QColor(Qt::white));
    }
    {
        // Sixteen times the view, zoomed one step: too little to pan.
        CropFixture f(halves(9600, 6400));
        f.slider->setValue(1);
        EXPECT_EQ(f.view->zoomPercent(), 0);
        const ZoomAxis before = f.view->axis(true);
        f.view->pan(-300, 0);
        EXPECT_EQ(f.view->axis(true), before);
    }
}

TEST(CropView, CornersKeepTheTargetsProportionsAndSmallSizesAreIgnored)
{
    CropFixture f(halves(2400, 1600));
    const CropRect before = f.view->cropRect();
    EXPECT_NEAR(double(before.width()) / before.height(), 0.75, 0.01);
    f.view->dragCorner(CropCorner::BottomRight, 40, 0);
    const CropRect after = f.view->cropRect();
    EXPECT_GT(after.width(), before.width());
    EXPECT_NEAR(double(after.width()) / after.height(), 0.75, 0.01);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(f.view->output().size(), QSize(240, 320));

    // A size of 450 x 200 or less leaves the geometry as it was.
    f.view->resize(450, 380);
    EXPECT_EQ(f.view->viewSize(), QSize(600, 400));
    EXPECT_EQ(f.view->cropRect(), after);

    // Outside crop mode the whole picture, fitted to the target turned.
    f.view->setCropMode(false);
    EXPECT_EQ(f.view->output().size(), QSize(320, 213));
}

namespace {

void mouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void drag(QWidget* widget, QPoint from, QPoint to)
{
    mouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(widget, QEvent::MouseMove, to, Qt::LeftButton);
    mouse(widget, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

} // namespace

TEST(CropView, TheMouseMovesTheRectangleDragsACornerOrPansOutside)
{
    CropFixture f(halves(2400, 1600));
    f.slider->setValue(99);
    const CropRect start = f.view->cropRect();
    const QPoint middle((start.left + start.right) / 2, (start.top + start.bottom) / 2);

    // Inside: the rectangle goes along, the picture stays.
    drag(f.view, middle, middle + QPoint(20, 10));
    const CropRect moved = f.view->cropRect();
    EXPECT_EQ(moved.left, start.left + 20);
    EXPECT_EQ(moved.top, start.top + 10);
    EXPECT_EQ(moved.width(), start.width());
    EXPECT_DOUBLE_EQ(f.view->axis(true).position, 49.5);

    // At a corner: larger, in the same proportions.
    drag(f.view, QPoint(moved.right, moved.bottom), QPoint(moved.right + 30, moved.bottom));
    const CropRect grown = f.view->cropRect();
    EXPECT_GT(grown.width(), moved.width());
    EXPECT_NEAR(double(grown.width()) / grown.height(), 0.75, 0.01);

    // Outside: the picture pans under the rectangle.
    drag(f.view, QPoint(5, 5), QPoint(305, 5));
    EXPECT_EQ(f.view->cropRect(), grown);
    EXPECT_DOUBLE_EQ(f.view->axis(true).position, 0);
    EXPECT_DOUBLE_EQ(f.view->axis(false).position, 49.5);
}

TEST(CropGeometry, ARectangleAtAnEdgeScrollsOneStepThatWay)
{
    const CropRect area{2, 2, 599, 399};
    struct Case
    {
        const char* what;
        CropRect crop;
        ScrollStep step;
    };
    const Case cases[] = {
        {"inside", {100, 100, 200, 200}, {0, 0}},
        {"on the left edge", {2, 100, 102, 200}, {-1, 0}},
        {"on the right edge", {499, 100, 599, 200}, {1, 0}},
        {"on the top edge", {100, 2, 200, 102}, {0, -1}},
        {"on the bottom edge", {100, 299, 200, 399}, {0, 1}},
        {"in the top left corner", {2, 2, 102, 102}, {-1, -1}},
        {"in the bottom right corner", {499, 299, 599, 399}, {1, 1}},
        {"one pixel in", {3, 3, 598, 398}, {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EdgeScrollStep(c.crop, area), c.step) << c.what;

    // A step moves the position by one within the range.
    struct Step
    {
        double position;
        int maximum, step;
        double stepped;
    };
    for (const auto& s : std::vector<Step>{
             {10, 50, -1, 9}, {10, 50, 1, 11}, {0, 50, -1, 0}, {50, 50, 1, 50}, {0, 0, 1, 0}, {10.5, 50, 0, 10.5}})
        EXPECT_DOUBLE_EQ(SteppedPosition(s.position, s.maximum, s.step), s.stepped) << s.position << " by " << s.step;
}

TEST(CropView, DraggingTheRectangleAgainstAnEdgeScrollsTheZoomedPicture)
{
    CropFixture f(halves(2400, 1600));
    f.slider->setValue(99);
    const double start = f.view->axis(true).position;
    const double startV = f.view->axis(false).position;
    const CropRect crop = f.view->cropRect();
    const QPoint inside((crop.left + crop.right) / 2, (crop.top + crop.bottom) / 2);
    // Moved within the area: nothing scrolls.
    drag(f.view, inside, inside + QPoint(10, 0));
    EXPECT_DOUBLE_EQ(f.view->axis(true).position, start);
    // Pushed against the left edge: each move scrolls the view a step left.
    const CropRect moved = f.view->cropRect();
    const QPoint from((moved.left + moved.right) / 2, (moved.top + moved.bottom) / 2);
    mouse(f.view, QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(f.view, QEvent::MouseMove, from - QPoint(1000, 0), Qt::LeftButton);
    mouse(f.view, QEvent::MouseMove, from - QPoint(1001, 0), Qt::LeftButton);
    mouse(f.view, QEvent::MouseButtonRelease, from - QPoint(1001, 0), Qt::NoButton);
    EXPECT_GT(f.view->cropRect().left, ImageArea(600, 400).left);
    EXPECT_DOUBLE_EQ(f.view->axis(true).position, start - 2);
    EXPECT_DOUBLE_EQ(f.view->axis(false).position, startV);
}
