// Picture painting: which bands are visible and what resolution they want under every turn,
// the refinement requests, bands drawn at their own resolutions with the preview in between,
// the grey display, the screen transform through Little CMS, and the frame's outline.
#include "composer/editor/editor_fixture.h"
#include "editor/display_pipeline.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <lcms2.h>

using qf_test::editor_scene;
using qf_test::make_image;

namespace {

const QColor band_colours[4] = {QColor(200, 30, 30), QColor(30, 160, 40), QColor(30, 40, 200),
                                QColor(220, 200, 20)};
const QColor preview_colour(120, 40, 160);

// A 4 x 4 inch job page with four bands of 100 rows each at the top level (100 dpi), each
// band a solid colour at its own resolution; band 2 has no pixmap of its own.
struct banded : editor_scene {
    preview_geometry geo{};
    image *img = nullptr;
    ImageItem *item = nullptr;
    explicit banded(int32_t rotation = 0)
    {
        geo.level_count = 2;
        geo.resolutions[0] = 25;
        geo.resolutions[1] = 100;
        geo.tile_count = 4;
        geo.width = 400;
        geo.height = 400;
        for (int i = 0; i < 4; ++i) {
            geo.tile_start[i] = 100 * i;
            geo.tile_height[i] = 100;
        }
        auto im = make_image(image_kind_job, 400, 400, 400, 400, 0, preview_colour);
        im->pageInfo = &geo;
        const int32_t dpis[4] = {100, 50, 0, 25};
        for (int i = 0; i < 4; ++i) {
            if (!dpis[i])
                continue;
            im->tiles[i].dpi = dpis[i];
            im->tiles[i].pixmap = new QPixmap(4 * dpis[i], dpis[i]);
            im->tiles[i].pixmap->fill(band_colours[i]);
        }
        im->tileCount = 4;
        img = add_image(std::move(im));
        item = place(img, 0, 0, rotation);
        canvas.setBackgroundBrush(Qt::white);
    }
    // The scene around the paper rendered at a scale into an image (1 pixel per scene unit
    // times the scale).
    QImage render(double scale)
    {
        const QRectF area(50, 50, 400, 400);
        QImage out(static_cast<int>(400 * scale), static_cast<int>(400 * scale), QImage::Format_ARGB32);
        out.fill(Qt::white);
        QPainter p(&out);
        canvas.render(&p, QRectF(0, 0, out.width(), out.height()), area);
        return out;
    }
};

bool near(QRgb px, const QColor &c, int tolerance = 2)
{
    return std::abs(qRed(px) - c.red()) <= tolerance && std::abs(qGreen(px) - c.green()) <= tolerance &&
           std::abs(qBlue(px) - c.blue()) <= tolerance;
}

TEST(editor_paint, bands_show_their_colours_and_the_preview_where_one_has_none)
{
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        banded s;
        ImageItem::workImagePeakBytes = 0;
        const QImage shot = s.render(scale);
        const int rows = static_cast<int>(100 * scale);
        for (int band = 0; band < 4; ++band) {
            const QColor expected = band == 2 ? preview_colour : band_colours[band];
            for (int y : {band * rows + 2, band * rows + rows / 2, band * rows + rows - 3})
                EXPECT_TRUE(near(shot.pixel(shot.width() / 2, y), expected))
                    << "band " << band << " row " << y;
        }
        // Boundaries lie within one device pixel of the geometry's.
        for (int band = 1; band < 4; ++band) {
            const int edge = band * rows;
            EXPECT_FALSE(near(shot.pixel(10, edge - 2), band == 2 ? preview_colour : band_colours[band]));
            EXPECT_TRUE(near(shot.pixel(10, edge + 1), band == 2 ? preview_colour : band_colours[band]));
        }
        // Nothing but the pixmaps themselves was drawn: no work image.
        EXPECT_EQ(0, ImageItem::workImagePeakBytes);
    }
}

TEST(editor_paint, turned_pictures_take_their_bands_in_scene_order)
{
    // At 90 degrees band 0 lies on the right, at 180 at the bottom, at 270 on the left.
    struct turn_case {
        int32_t rotation;
        QPoint band0, band3;   // probe points in the rendered image
    } cases[] = {
        {90, {390, 200}, {10, 200}},
        {180, {200, 390}, {200, 10}},
        {270, {10, 200}, {390, 200}},
    };
    for (const turn_case &c : cases) {
        SCOPED_TRACE(c.rotation);
        banded s(c.rotation);
        const QImage shot = s.render(1.0);
        EXPECT_TRUE(near(shot.pixel(c.band0), band_colours[0]));
        EXPECT_TRUE(near(shot.pixel(c.band3), band_colours[3]));
    }
}

TEST(editor_paint, visible_bands_and_wanted_resolutions)
{
    banded s;
    s.host->resize(600, 600);
    s.view->resize(600, 600);
    s.view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    s.view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    s.host->show();
    QCoreApplication::processEvents();
    s.view->centerOn(250, 250);
    // The whole picture in view: J = 401 view pixels (the screen box counts both edges)
    // across a paper of 850: V = 47.
    EXPECT_EQ(401, s.item->visibleSourceRect(true, nullptr));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(47, s.img->tiles[i].neededDpi) << i;
    // Only the second band exposed: the others want nothing after a reset.
    const QRectF second(0, 110, 400, 50);
    s.item->visibleSourceRect(true, &second);
    const int32_t reset[4] = {0, 47, 0, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(reset[i], s.img->tiles[i].neededDpi) << i;
    // Without reset wanted resolutions are only raised, and the image's highest with them.
    s.img->tiles[1].neededDpi = 80;
    s.img->maxNeededDpi = 0;
    const QRectF first(0, 10, 400, 50);
    s.item->visibleSourceRect(false, &first);
    const int32_t raised[4] = {47, 80, 0, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(raised[i], s.img->tiles[i].neededDpi) << i;
    EXPECT_EQ(47, s.img->maxNeededDpi);
    // With the picture turned across a view turned once, J is the screen box's height.
    s.view->rotateView(-90);
    s.view->quarterTurns = 1;
    EXPECT_EQ(401, s.item->visibleSourceRect(true, nullptr));
    // Without a view nothing is recorded.
    auto lone = make_image(image_kind_file, 200, 300, 600, 900);
    QGraphicsScene bare;
    auto e = qf_test::make_element(lone.get(), s.paper.get(), 0, 0);
    ImageItem *outside = e->create_item(&bare, nullptr);
    ASSERT_NE(nullptr, outside);
    EXPECT_EQ(-1, outside->visibleSourceRect(true, nullptr));
}

TEST(editor_paint, coarse_visible_bands_ask_for_sharper_ones)
{
    banded s;
    s.doc.softproofRequestId = 7;
    s.main.refineFactor = 1.0;
    s.render(1.0);
    // Needed pixels 401: band 0 is at the top level, band 1 (200 wide) and band 3 (100 wide)
    // are too coarse, band 2 has no pixmap.
    std::vector<int32_t> bands;
    for (const auto &r : s.main.refinements) {
        bands.push_back(r.band);
        EXPECT_EQ(s.item->element, r.element);
        EXPECT_EQ(401, r.needed);
        EXPECT_EQ(7, r.counter);
        EXPECT_EQ(1, r.flag);
    }
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), bands);
    // With a factor that makes band 1's 200 pixels enough, it is not asked for.
    s.main.refinements.clear();
    s.main.refineFactor = 0.45;
    s.render(1.0);
    bands.clear();
    for (const auto &r : s.main.refinements)
        bands.push_back(r.band);
    EXPECT_EQ((std::vector<int32_t>{2, 3}), bands);
}

TEST(editor_paint, grey_display_uses_the_grey_weights)
{
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        banded s;
        // Monochrome printing with the soft proof off, the soft proof on for a grey colour
        // mode (no print job: the colour mode is unknown, so only the grey value applies),
        // and the screen-printing grey value.
        if (which == 0)
            s.doc.greyMode = 1;
        else
            s.doc.screenPrinting = 1;
        if (which == 2)
            s.doc.softproofOn = 1;
        ImageItem::workImagePeakBytes = 0;
        const QImage shot = s.render(1.0);
        const QColor c = band_colours[0];
        const int g = static_cast<int>(0.07 * c.blue() + 0.71 * c.green() + 0.21 * c.red());
        EXPECT_TRUE(near(shot.pixel(200, 50), QColor(g, g, g)))
            << qRed(shot.pixel(200, 50)) << " " << g;
        // A work image never exceeds the needed pixels times its height.
        EXPECT_GT(ImageItem::workImagePeakBytes, 0);
        EXPECT_LE(ImageItem::workImagePeakBytes, 4 * 400 * 400);
    }
}

TEST(editor_paint, display_path_by_settings_and_colour_mode)
{
    struct path_case {
        int32_t monochrome, on, grey, mode;
        display_path path;
    } cases[] = {
        {0, 0, 0, -1, display_direct},     {0, 0, 0, 5, display_direct},
        {1, 0, 0, 5, display_grey},        {0, 1, 0, 0, display_grey},
        {0, 1, 0, 1, display_grey},        {0, 1, 0, 5, display_softproof},
        {1, 1, 0, 5, display_softproof},   {0, 1, 1, 5, display_grey},
        {0, 0, 1, 5, display_grey},        {0, 1, 0, -1, display_softproof},
    };
    for (const path_case &c : cases)
        EXPECT_EQ(c.path, choose_display_path(c.monochrome, c.on, c.grey, c.mode))
            << c.monochrome << c.on << c.grey << " mode " << c.mode;
    // The grey weights on blue, green, red; the fourth byte kept; the line step honoured.
    unsigned char px[2][8] = {{200, 100, 50, 7, 255, 255, 255, 9}, {10, 20, 30, 40, 1, 2, 3, 4}};
    grey_display_pixels(px[0], 2, 1, 16);
    const int a = static_cast<int>(0.07 * 200 + 0.71 * 100 + 0.21 * 50);
    const int b = static_cast<int>(0.07 * 255 + 0.71 * 255 + 0.21 * 255);
    EXPECT_EQ((std::vector<int>{a, a, a, 7, b, b, b, 9}), std::vector<int>(px[0], px[0] + 8));
    EXPECT_EQ((std::vector<int>{10, 20, 30, 40, 1, 2, 3, 4}), std::vector<int>(px[1], px[1] + 8));
}

TEST(editor_paint, the_soft_proof_runs_only_once_built_and_for_a_colour_mode)
{
    struct proof_case {
        int32_t mode, done;
        bool grey, proofed;
    } cases[] = {
        {5, 3, false, true},    // a colour mode with finished tables: soft-proofed
        {5, 0, false, false},   // tables not built yet: shown as they are
        {0, 3, true, false},    // grey colour modes: grey
        {1, 3, true, false},
    };
    for (const proof_case &c : cases) {
        SCOPED_TRACE(c.mode);
        banded s;
        s.doc.softproofOn = 1;
        s.doc.softproofDoneId = c.done;
        s.main.colourMode = c.mode;
        const QImage shot = s.render(1.0);
        const QColor b = band_colours[0];
        const int g = static_cast<int>(0.07 * b.blue() + 0.71 * b.green() + 0.21 * b.red());
        const QColor expected = c.grey ? QColor(g, g, g)
                                : c.proofed ? QColor(255 - b.red(), 255 - b.green(), 255 - b.blue())
                                            : b;
        EXPECT_TRUE(near(shot.pixel(200, 50), expected)) << qRed(shot.pixel(200, 50));
        EXPECT_EQ(c.proofed, s.main.proofedPixels > 0);
        if (c.proofed) {
            EXPECT_TRUE(s.main.proofedJobPage);
        }
    }
}

TEST(editor_paint, the_screen_transform_is_little_cms_s)
{
    banded s;
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsCIExyY d50;
    cmsWhitePointFromTemp(&d50, 5000);
    cmsHPROFILE lab = cmsCreateLab4Profile(&d50);
    // A screen of its own kind: sRGB to sRGB through a perceptual gamma of 1.8.
    cmsToneCurve *gamma = cmsBuildGamma(nullptr, 1.8);
    cmsToneCurve *curves[3] = {gamma, gamma, gamma};
    cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    cmsHPROFILE screen = cmsCreateRGBProfile(&d50, &primaries, curves);
    cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_BGRA_8, screen, TYPE_BGRA_8,
                                         INTENT_PERCEPTUAL, 0);
    ASSERT_NE(nullptr, t);
    s.main.screen = t;
    const QImage shot = s.render(1.0);
    for (int band : {0, 1, 3}) {
        const QColor c = band_colours[band];
        unsigned char px[4] = {static_cast<unsigned char>(c.blue()),
                               static_cast<unsigned char>(c.green()),
                               static_cast<unsigned char>(c.red()), 255};
        cmsDoTransform(t, px, px, 1);
        EXPECT_TRUE(near(shot.pixel(200, band * 100 + 50), QColor(px[2], px[1], px[0]), 1))
            << band << ": " << qRed(shot.pixel(200, band * 100 + 50)) << " vs " << int(px[2]);
    }
    s.main.screen = nullptr;
    cmsDeleteTransform(t);
    cmsCloseProfile(screen);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    cmsFreeToneCurve(gamma);
}

TEST(editor_paint, a_frame_draws_its_outline_only_around_a_real_crop)
{
    for (double width : {2.0, 3.0}) {
        banded s;
        s.item->setSelected(true);
        ImageItem *frame = s.item->linkedItem;
        ASSERT_NE(nullptr, frame);
        frame->cropRect = QRectF(0, 0, width, 400);
        QImage out(420, 420, QImage::Format_ARGB32);
        out.fill(Qt::white);
        QPainter p(&out);
        QStyleOptionGraphicsItem option;
        option.exposedRect = frame->rect();
        frame->paint(&p, &option, nullptr);
        p.end();
        bool inked = false;
        for (int y = 0; y < 420 && !inked; ++y)
            for (int x = 0; x < 420 && !inked; ++x)
                inked = qGray(out.pixel(x, y)) < 128;
        EXPECT_EQ(width > 2, inked) << width;
    }
}

} // namespace
