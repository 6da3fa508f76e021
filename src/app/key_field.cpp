#include "app/key_field.h"

#include "analysis/musical_key.h"

KeyFieldValue read_key_field(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QByteArray utf8 = trimmed.toUtf8();
    if (const auto key = musical_key::parse(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size()))))
        return {key->code(), false};
    return {std::nullopt, true};
}
