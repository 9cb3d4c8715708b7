#pragma once

// Contract: DataEncodeRepository scrambles and unscrambles the portal's payloads. It holds
// only its alphabet, so one instance serves the whole run from any caller on the UI thread.
//
// A payload is the Base64 of the JSON's UTF-8, cut in two with a run of random filler
// letters put into the cut. Two marker letters name the cut's position and the filler's
// length by their place in the alphabet: requests carry them in front, replies at the end.
// This hides nothing; it only has to match the portal.
//
// Decoding never throws and never crashes on any text: a payload that cannot be read is
// an Error (Kind::Parse); a well-formed payload whose head or tail is empty carries "no
// value" (an empty optional), which is not an error.

#include <optional>

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include "shared/utils/result.h"

class DataEncodeRepository
{
public:
    enum class Form {
        Request, // markers in front
        Reply,   // markers at the end
    };

    static constexpr int kAlphabetSize = 62;
    static constexpr int kMinSplit = 2;
    static constexpr int kMaxSplit = 43;
    static constexpr int kMaxFill = kAlphabetSize - 1;

    // Uses the build setting's alphabet.
    DataEncodeRepository();
    explicit DataEncodeRepository(QString alphabet);

    const QString &alphabet() const { return m_alphabet; }

    // The request form of jsonText, with a random cut and random filler.
    [[nodiscard]] QString customEncode(const QString &jsonText) const;
    // Either form of json (UTF-8 JSON text), with a random cut and random filler.
    [[nodiscard]] QString encode(const QByteArray &json, Form form) const;

    // Reads the reply form.
    [[nodiscard]] Result<std::optional<QJsonValue>> customDecode(const QString &payload) const;
    // Reads the request form.
    [[nodiscard]] Result<std::optional<QJsonValue>>
    customDecodeRequest(const QString &payload) const;

    // count letters drawn uniformly and independently from the alphabet.
    [[nodiscard]] QString randomString(int count) const;

    // The payload of json cut after `split` Base64 letters with filler put into the cut.
    // split is clamped to what a marker can name and to leave at least one letter after
    // the cut; filler is cut to kMaxFill letters.
    [[nodiscard]] static QString scramble(const QString &alphabet, const QByteArray &json,
                                          int split, const QString &filler, Form form);
    [[nodiscard]] static Result<std::optional<QJsonValue>>
    unscramble(const QString &alphabet, const QString &payload, Form form);

    // 62 distinct ASCII letters and digits.
    static bool isValidAlphabet(const QString &alphabet);

private:
    QString m_alphabet;
};
