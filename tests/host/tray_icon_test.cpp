/*
 * Builds icon descriptions in the form trayIconFromMap takes and checks which of them give an
 * icon. It also counts the image plug-ins mapped into the process, to show that a PNG is read
 * without loading them. The order matters: the PNG is read and the count taken before the BMP is
 * encoded, since that step may load plug-ins itself.
 */
#include "tray_plugin.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <cstring>

#include <link.h>

namespace {

using namespace kolven;
using engine::Value;
using engine::ValueList;
using engine::ValueMap;

// A 2x2 red PNG, written out here: the image writer would load the image plug-ins itself.
const QByteArray kRedPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08\x06"
    "\x00\x00\x00\x72\xb6\x0d\x24\x00\x00\x00\x11\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\xf0\x1f\x84\x19\x60"
    "\x0c\x00\x47\xca\x07\xf9\x67\x59\x6e\xb7\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    74);

QByteArray encoded(const char* format)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Scales follow list order, so two images get 1 and 2, and the bytes travel as Base64 text.
Value iconOf(const QList<QByteArray>& reps)
{
    ValueList list;
    double scale = 1;
    for (const QByteArray& bytes : reps)
        list.push_back(ValueMap{{"scale", scale++}, {"bytes", QString::fromLatin1(bytes.toBase64())}});
    return ValueMap{{"reps", std::move(list)}};
}

// Returning 0 keeps the walk going; another value would end it at the first object. An object's
// name may be null, hence the test before the search.
int countImagePlugins(dl_phdr_info* info, size_t, void* count)
{
    if (info->dlpi_name && std::strstr(info->dlpi_name, "/imageformats/"))
        ++*static_cast<int*>(count);
    return 0;
}

int imagePluginsLoaded()
{
    int count = 0;
    (void)::dl_iterate_phdr(countImagePlugins, &count);
    return count;
}

TEST(TrayIcon, PngRepsAreReadWithoutTheImagePluginsAndOtherFormatsStillRead)
{
    const int pluginsBefore = imagePluginsLoaded();
    const QIcon png = host::trayIconFromMap(iconOf({kRedPng}));
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.pixmap(2, 2).toImage().pixelColor(1, 1), QColor(Qt::red));
    // Plug-ins that were loaded before this test would still be counted, so the check is made only
    // from a start of zero.
    if (pluginsBefore == 0)
        EXPECT_EQ(imagePluginsLoaded(), 0);

    EXPECT_FALSE(host::trayIconFromMap(iconOf({encoded("BMP")})).isNull());
    // A damaged PNG and bytes of no format are skipped; a good rep beside them is kept.
    const QByteArray cut = kRedPng.left(40);
    // The first 40 of the 74 bytes are kept, so the image is incomplete. With no usable rep the
    // icon is null.
    EXPECT_TRUE(host::trayIconFromMap(iconOf({cut, QByteArray("not an image")})).isNull());
    EXPECT_FALSE(host::trayIconFromMap(iconOf({cut, kRedPng})).isNull());
}

} // namespace
