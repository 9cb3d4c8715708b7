/*
 * Exposes the interface's named text styles to QML as constant properties of one QObject, together
 * with a fixed text color. No font is stored: each getter builds a fresh QFont through the static
 * style(), so a screen reading fonts.titleMedium gets a 16 px medium face with 0.8 px spacing. The
 * weight constants are on the same 100 to 1000 numeric scale that Qt 6 uses for QFont::Weight, so
 * they are passed through unchanged.
 */
#pragma once

// The text styles of the interface, all in the Roboto family and in white. Screens name
// a style ("titleMedium") instead of sizes and weights.

#include <QColor>
#include <QFont>
#include <QObject>

class AppFonts : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QFont headlineLarge READ headlineLarge CONSTANT)
    Q_PROPERTY(QFont headlineMedium READ headlineMedium CONSTANT)
    Q_PROPERTY(QFont headlineSmall READ headlineSmall CONSTANT)
    Q_PROPERTY(QFont titleLarge READ titleLarge CONSTANT)
    Q_PROPERTY(QFont titleMedium READ titleMedium CONSTANT)
    Q_PROPERTY(QFont titleSmall READ titleSmall CONSTANT)
    Q_PROPERTY(QFont bodyLarge READ bodyLarge CONSTANT)
    Q_PROPERTY(QFont bodyMedium READ bodyMedium CONSTANT)
    Q_PROPERTY(QFont bodySmall READ bodySmall CONSTANT)
    Q_PROPERTY(QFont displayLarge READ displayLarge CONSTANT)
    Q_PROPERTY(QFont displayMedium READ displayMedium CONSTANT)
    Q_PROPERTY(QColor textColor READ textColor CONSTANT)

public:
    // Weights as the design names them: w200, w300, w500, w700.
    static constexpr int kLight = 200;
    // With kRegular at 300, the body styles use QFont::Light on Qt's scale, not QFont::Normal
    // (400).
    static constexpr int kRegular = 300;
    static constexpr int kMedium = 500;
    static constexpr int kBold = 700;

    using QObject::QObject;

    // Spacing is in absolute pixels added between letters, so the -0.4 of the smaller body styles
    // draws them tighter.
    static QFont style(int pixelSize, int weight, double letterSpacing);

    QFont headlineLarge() const { return style(32, kBold, 0.4); }
    QFont headlineMedium() const { return style(22, kMedium, 1.0); }
    QFont headlineSmall() const { return style(18, kMedium, 0.4); }
    QFont titleLarge() const { return style(20, kMedium, 0.8); }
    QFont titleMedium() const { return style(16, kMedium, 0.8); }
    QFont titleSmall() const { return style(14, kMedium, 0.8); }
    QFont bodyLarge() const { return style(16, kRegular, 0.8); }
    QFont bodyMedium() const { return style(14, kRegular, -0.4); }
    QFont bodySmall() const { return style(12, kRegular, -0.4); }
    QFont displayLarge() const { return style(16, kLight, 0.8); }
    QFont displayMedium() const { return style(14, kLight, -0.4); }
    // Fixed white for every style; the QFont values carry no color of their own.
    QColor textColor() const { return Qt::white; }
};
