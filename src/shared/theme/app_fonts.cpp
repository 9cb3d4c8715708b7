/*
 * Builds one Roboto font from a pixel size, a numeric weight and absolute letter spacing.
 */
#include "shared/theme/app_fonts.h"

QFont AppFonts::style(int pixelSize, int weight, double letterSpacing)
{
    QFont font(QStringLiteral("Roboto"));
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}
