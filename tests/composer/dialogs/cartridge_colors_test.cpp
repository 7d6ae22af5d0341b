// The table of ink colours: the PPD writer writes its codes, every row's picture is compiled
// into the composer, and the codes printer files already carry stay as they are.
#include "composer/forms/forms_app.h"
#include "dialogs/config.h"
#include "driverdata/printer_description.h"
#include "ppd/ppdfile_class.h"
#include "prefs/cartridge_colors.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <cstring>

namespace {

TEST(cartridge_colors, the_ppd_writer_writes_the_table_codes_and_every_picture_exists)
{
    qf_test::forms_app();
    qf_config_init_resources();
    auto d = std::make_unique<printer_description>();
    std::memset(d.get(), 0, sizeof(*d));
    std::string codes;
    int rows = 0;
    for (const cartridge_color *row = cartridge_colors; row->id != cartridge_color_end; row++) {
        d->channel_ids[rows++] = row->id;
        codes += (codes.empty() ? "" : ",") + std::string(row->code);
        const QString picture = QStringLiteral(":/img/%1.png").arg(QLatin1String(row->icon));
        EXPECT_FALSE(QImage(picture).isNull()) << picture.toStdString();
        EXPECT_EQ(row, find_cartridge_color(row->id));
    }
    EXPECT_EQ(20, rows);
    d->channel_count = rows;
    auto writer = std::make_unique<ppdfile_class>();
    writer->build_cartridge_colours(d.get());
    EXPECT_EQ(codes, writer->get_cartridge_colours());
    // Green and grey share "G", light yellow shows the yellow picture; an unknown id and the
    // end row are not found.
    EXPECT_STREQ("G", find_cartridge_color(1)->code);
    EXPECT_STREQ("G", find_cartridge_color(11)->code);
    EXPECT_STREQ("yellow", find_cartridge_color(10)->icon);
    EXPECT_STREQ("Light Yellow", find_cartridge_color(10)->name);
    EXPECT_EQ(nullptr, find_cartridge_color(20));
    EXPECT_EQ(nullptr, find_cartridge_color(cartridge_color_end));
    EXPECT_EQ(nullptr, find_cartridge_color(-1));
}

} // namespace
