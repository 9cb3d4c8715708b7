// Feeds arbitrary text to the payload decoder in both forms. Whatever decodes to a value
// is scrambled again, with a cut and filler taken from the input, and must decode to the
// same value: decode(scramble(decode(x))) == decode(x).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QString>

#include "repositories/data_encode/data_encode_repository.h"
#include "shared/config/app_config.h"
#include "shared/net/json_value.h"

namespace {

using Form = DataEncodeRepository::Form;

// Replies are a few hundred KiB at most; larger inputs only slow the search.
constexpr size_t kMaxInput = 64 * 1024;

void checkRoundTrip(const QString &alphabet, const QJsonValue &value, const uint8_t *data,
                    size_t size, Form form)
{
    const QByteArray json = jsonValueText(value);
    const qsizetype base64Length = json.toBase64().size();
    // A value reads back only when both sides of the cut hold letters.
    const int lastCut = int(std::min<qsizetype>(base64Length - 1, DataEncodeRepository::kMaxFill));
    const int split = 1 + int(size % size_t(lastCut));
    QString filler;
    for (size_t i = 0; i < size && i < size_t(data[0] % 62); ++i)
        filler += alphabet.at(data[i] % 62);

    const QString payload = DataEncodeRepository::scramble(alphabet, json, split, filler, form);
    const auto again = DataEncodeRepository::unscramble(alphabet, payload, form);
    if (!again.ok() || !again->has_value() || **again != value) {
        std::fprintf(stderr, "round trip lost the value of %s (cut %d, filler %lld)\n",
                     json.constData(), split, static_cast<long long>(filler.size()));
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > kMaxInput)
        return 0;
    static const QString alphabet = AppConfig().scrambleAlphabet();
    const QString payload =
        QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    for (const Form form : {Form::Reply, Form::Request}) {
        const auto decoded = DataEncodeRepository::unscramble(alphabet, payload, form);
        if (decoded.ok() && decoded->has_value())
            checkRoundTrip(alphabet, **decoded, data, size, form);
    }
    return 0;
}
