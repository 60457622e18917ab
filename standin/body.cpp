/*
 * Reads request bodies under a size limit and splits multipart forms. BodyReader picks a decoder
 * from the Content-Encoding header when it is built. Each chunk passed to take() is counted raw
 * against the limit and then run through the decoder, whose output pieces go to _keep, which
 * checks the decoded size against the same limit before appending. Every refusal goes through
 * _refuse, which records the outcome and frees the decoder and the buffer; after that, chunks are
 * only counted. finish() is called after the last chunk, and parseForm works on a finished body
 * using parseHeaderValue for the content type and for each part's Content-Disposition.
 */
#include "body.h"

#include <brotli/decode.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string_view>
#include <vector>

namespace korvid::standin {

namespace {

// Output is decoded in pieces of this size, so a body that inflates a thousandfold is stopped
// at the limit after at most one piece more.
constexpr std::size_t kPiece = 16 * 1024;

using Keep = std::function<bool(const char *, std::size_t)>;

// Lowers ASCII letters only; every other byte, UTF-8 included, passes unchanged whatever the
// locale.
std::string lowered(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return out;
}

// Strips only spaces and tabs from both ends and returns a view into the same text, so a CR or
// other whitespace stays.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

// The reader owns one decoder through a unique_ptr. It calls decode with a callback into _keep,
// and it calls ended from finish.
class BodyReader::Decoder {
public:
    virtual ~Decoder() = default;
    // Decodes the next bytes and hands what comes out to `keep`, stopping as soon as it says
    // no. False when the bytes do not decode.
    virtual bool decode(const char *data, std::size_t size, const Keep &keep) = 0;
    // Whether the encoded stream has come to its proper end.
    virtual bool ended() const = 0;
};

namespace {

// gzip (one or more members) and deflate (the zlib format), told apart by their header.
class ZlibDecoder final : public BodyReader::Decoder {
public:
    // A window of 15 plus 32 lets zlib detect either a gzip or a zlib header. If set-up fails,
    // every decode returns false and the body is refused as undecodable.
    ZlibDecoder() { _ready = inflateInit2(&_z, 15 + 32) == Z_OK; }
    ~ZlibDecoder() override
    {
        if (_ready) {
            inflateEnd(&_z);
        }
    }
    ZlibDecoder(const ZlibDecoder &) = delete;
    ZlibDecoder &operator=(const ZlibDecoder &) = delete;

    bool decode(const char *data, std::size_t size, const Keep &keep) override
    {
        if (!_ready) {
            return false;
        }
        // zlib counts input in uInt; take it in slices that fit.
        while (size > 0) {
            // Slices of at most 2^30 bytes fit in zlib's 32-bit input count.
            const std::size_t slice = std::min<std::size_t>(size, 1u << 30);
            if (!_slice(data, slice, keep)) {
                return false;
            }
            data += slice;
            size -= slice;
        }
        return true;
    }

    bool ended() const override { return _ended; }

private:
    bool _slice(const char *data, std::size_t size, const Keep &keep)
    {
        _z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data)); // zlib only reads it
        _z.avail_in = static_cast<uInt>(size);
        std::array<char, kPiece> out;
        for (;;) {
            if (_ended) {
                if (_z.avail_in == 0) {
                    return true;
                }
                // Another gzip member follows the one that ended.
                if (inflateReset(&_z) != Z_OK) {
                    return false;
                }
                _ended = false;
            }
            _z.next_out = reinterpret_cast<Bytef *>(out.data());
            _z.avail_out = static_cast<uInt>(out.size());
            const int result = inflate(&_z, Z_NO_FLUSH);
            // Z_BUF_ERROR only means no progress was possible with the buffers given, so it is
            // treated as waiting for input rather than as bad data.
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
                return false;
            }
            const std::size_t produced = out.size() - _z.avail_out;
            // When the reader declines output, it has already refused the body. Returning true
            // keeps that outcome from being replaced by Undecodable.
            if (produced > 0 && !keep(out.data(), produced)) {
                return true;
            }
            if (result == Z_STREAM_END) {
                _ended = true;
            } else if (_z.avail_out != 0) {
                return true; // everything this input gives is out; it needs more input
            }
        }
    }

    z_stream _z{};
    bool _ready = false;
    bool _ended = false;
};

class BrotliDecoder final : public BodyReader::Decoder {
public:
    BrotliDecoder()
        : _state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr))
    {
    }
    ~BrotliDecoder() override
    {
        if (_state != nullptr) {
            BrotliDecoderDestroyInstance(_state);
        }
    }
    BrotliDecoder(const BrotliDecoder &) = delete;
    BrotliDecoder &operator=(const BrotliDecoder &) = delete;

    bool decode(const char *data, std::size_t size, const Keep &keep) override
    {
        // Once the stream has ended, any further byte is refused, while an empty call is accepted.
        if (_state == nullptr || _ended) {
            return _state != nullptr && size == 0; // nothing may follow the end
        }
        std::size_t availableIn = size;
        const auto *nextIn = reinterpret_cast<const std::uint8_t *>(data);
        std::array<std::uint8_t, kPiece> out;
        for (;;) {
            std::size_t availableOut = out.size();
            std::uint8_t *nextOut = out.data();
            const BrotliDecoderResult result = BrotliDecoderDecompressStream(
                _state, &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
            if (result == BROTLI_DECODER_RESULT_ERROR) {
                return false;
            }
            const std::size_t produced = out.size() - availableOut;
            if (produced > 0 && !keep(reinterpret_cast<const char *>(out.data()), produced)) {
                return true;
            }
            if (result == BROTLI_DECODER_RESULT_SUCCESS) {
                _ended = true;
                // Bytes left over after the end of the brotli stream make the body undecodable.
                return availableIn == 0;
            }
            // NEEDS_MORE_OUTPUT falls through, and the loop decodes into a fresh piece.
            if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
                return true;
            }
        }
    }

    bool ended() const override { return _ended; }

private:
    BrotliDecoderState *_state;
    bool _ended = false;
};

} // namespace

// Splits the header on commas, then trims and lower-cases each coding, dropping empty ones and
// identity. "GZIP" and "gzip, identity" both give the zlib decoder; "gzip, br" and "compress" both
// give UnknownEncoding; an empty or identity-only header leaves no decoder, so bytes are kept as
// they come.
BodyReader::BodyReader(const std::string &contentEncoding, std::size_t limit)
    : _limit(limit)
{
    std::vector<std::string> codings;
    std::string_view rest(contentEncoding);
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string coding = lowered(trimmed(rest.substr(0, comma)));
        if (!coding.empty() && coding != "identity") {
            codings.push_back(coding);
        }
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    if (codings.empty()) {
        return;
    }
    // One coding is taken; a body encoded twice over is not.
    if (codings.size() == 1 &&
        (codings[0] == "gzip" || codings[0] == "x-gzip" || codings[0] == "deflate")) {
        _decoder = std::make_unique<ZlibDecoder>();
    } else if (codings.size() == 1 && codings[0] == "br") {
        _decoder = std::make_unique<BrotliDecoder>();
    } else {
        _outcome = Outcome::UnknownEncoding;
    }
}

BodyReader::~BodyReader() = default;

bool BodyReader::take(const char *data, std::size_t size)
{
    // Raw bytes are counted before decoding, so a body sent larger than the limit is refused even
    // if it would decode smaller.
    _received += size;
    if (!_outcome && _received > _limit) {
        _refuse(Outcome::TooLarge);
    }
    if (_outcome) {
        // After refusal the reader drains, going on while the bytes received beyond the limit stay
        // within kDrainBytes. With a 1 MiB limit, reading stops once more than 1 MiB plus 1 GiB
        // has come in. A body refused below the limit, say Undecodable after 500 bytes, counts 0
        // over because of the min.
        return _received - std::min(_received, _limit) <= kDrainBytes;
    }
    if (!_decoder) {
        _keep(data, size);
    } else if (!_decoder->decode(data, size,
                                 [this](const char *d, std::size_t n) { return _keep(d, n); })) {
        _refuse(Outcome::Undecodable);
    }
    return true;
}

BodyReader::Outcome BodyReader::finish()
{
    // A body with an encoding but no bytes counts as complete and empty. Any other encoded body
    // must have reached its stream's end.
    if (!_outcome && _decoder && _received > 0 && !_decoder->ended()) {
        _refuse(Outcome::Undecodable); // the encoded stream stops short
    }
    return _outcome.value_or(Outcome::Complete);
}

bool BodyReader::_keep(const char *data, std::size_t size)
{
    if (_outcome) {
        return false;
    }
    // Comparing against the room left, instead of adding sizes, cannot overflow, and _body never
    // exceeds _limit, so the subtraction cannot wrap. With limit 100, 90 bytes kept and a piece of
    // 16, 16 > 10 refuses as TooLarge and keeps none of the piece.
    if (size > _limit - _body.size()) {
        _refuse(Outcome::TooLarge);
        return false;
    }
    _body.append(data, size);
    return true;
}

void BodyReader::_refuse(Outcome outcome)
{
    // Dropping the decoder frees its zlib or brotli state. Swapping with an empty string releases
    // the buffer's memory, where clear() could keep its capacity.
    _outcome = outcome;
    _decoder.reset();
    std::string().swap(_body);
}

// ---- Forms ---------------------------------------------------------------------------------

namespace {

// Caps a part's header block, counted from its first header line, so a part whose headers never
// end is rejected.
constexpr std::size_t kMaxPartHeaderBytes = 8 * 1024;

// A header value such as `form-data; name="work[]"; filename="page 1.txt"`: its first word
// (lower case) and its parameters by lower-case name. Quoted values may hold ';' and '\"'.
struct HeaderValue {
    std::string word;
    std::map<std::string, std::string> params;
};

// A parameter with no '=' gets an empty value, an unterminated quote runs to the end of the text,
// and anything after a closing quote up to the next ';' is skipped. A repeated name keeps its
// first value. For example, form-data; name="a\"b"; filename="C:\dir\x.txt" gives name a"b and
// filename C:\dir\x.txt.
HeaderValue parseHeaderValue(std::string_view text)
{
    HeaderValue out;
    std::size_t i = std::min(text.find(';'), text.size());
    out.word = lowered(trimmed(text.substr(0, i)));
    while (i < text.size()) {
        ++i; // past ';'
        std::size_t end = i;
        while (end < text.size() && text[end] != '=' && text[end] != ';') {
            ++end;
        }
        const std::string name = lowered(trimmed(text.substr(i, end - i)));
        std::string value;
        i = end;
        if (i < text.size() && text[i] == '=') {
            ++i;
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
                ++i;
            }
            if (i < text.size() && text[i] == '"') {
                for (++i; i < text.size() && text[i] != '"'; ++i) {
                    // A backslash escapes only a quote or a backslash; elsewhere (a Windows
                    // path) it is itself.
                    if (text[i] == '\\' && i + 1 < text.size() &&
                        (text[i + 1] == '"' || text[i + 1] == '\\')) {
                        ++i;
                    }
                    value.push_back(text[i]);
                }
                i = std::min(text.find(';', i), text.size());
            } else {
                const std::size_t stop = std::min(text.find(';', i), text.size());
                value = std::string(trimmed(text.substr(i, stop - i)));
                i = stop;
            }
        }
        if (!name.empty()) {
            out.params.emplace(name, std::move(value));
        }
    }
    return out;
}

} // namespace

bool parseForm(const std::string &contentType, const std::string &body,
               httplib::MultipartFormDataMap &fields)
{
    const HeaderValue type = parseHeaderValue(contentType);
    auto boundary = type.params.find("boundary");
    // Boundaries of 1 to 70 characters are accepted. The word and parameter names are already
    // lower-cased, so "Multipart/Form-Data; Boundary=x" passes.
    if (type.word != "multipart/form-data" || boundary == type.params.end() ||
        boundary->second.empty() || boundary->second.size() > 70) {
        return false;
    }
    const std::string dashes = "--" + boundary->second;
    // The delimiter takes in the line break before the dashes, so that CRLF belongs to the
    // boundary and not to the content of the part before it.
    const std::string delimiter = "\r\n" + dashes;
    // The first boundary starts the body or a line of its preamble.
    std::size_t pos = 0;
    if (body.compare(0, dashes.size(), dashes) == 0) {
        pos = dashes.size();
    } else {
        const std::size_t at = body.find(delimiter);
        if (at == std::string::npos) {
            return false;
        }
        pos = at + delimiter.size();
    }
    httplib::MultipartFormDataMap parsed;
    // parts counts the parts begun. Refusing at kMaxFormParts before another part starts keeps a
    // form to at most kMaxFormParts parts.
    for (std::size_t parts = 0;; ++parts) {
        // After a boundary: "--" closes the form (an epilogue may follow), or padding and a
        // line break open the next part.
        if (body.compare(pos, 2, "--") == 0) {
            // Fields are merged only once the whole form has parsed, so a body rejected part-way
            // leaves fields as it was.
            fields.merge(parsed);
            return true;
        }
        while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t')) {
            ++pos;
        }
        if (body.compare(pos, 2, "\r\n") != 0 || parts == kMaxFormParts) {
            return false;
        }
        pos += 2;
        httplib::MultipartFormData part;
        bool named = false;
        const std::size_t headersStart = pos;
        for (;;) {
            const std::size_t eol = body.find("\r\n", pos);
            if (eol == std::string::npos || eol - headersStart > kMaxPartHeaderBytes) {
                return false;
            }
            const std::string_view line(body.data() + pos, eol - pos);
            pos = eol + 2;
            if (line.empty()) {
                break;
            }
            const std::size_t colon = line.find(':');
            if (colon == std::string_view::npos) {
                return false;
            }
            const std::string name = lowered(trimmed(line.substr(0, colon)));
            const std::string_view value = trimmed(line.substr(colon + 1));
            // Only Content-Disposition and Content-Type are read, and other part headers are
            // skipped. A disposition other than form-data, or one without a name, rejects the
            // whole form.
            if (name == "content-disposition") {
                HeaderValue disposition = parseHeaderValue(value);
                auto field = disposition.params.find("name");
                if (disposition.word != "form-data" || field == disposition.params.end()) {
                    return false;
                }
                part.name = field->second;
                auto file = disposition.params.find("filename");
                if (file != disposition.params.end()) {
                    part.filename = file->second;
                }
                named = true;
            } else if (name == "content-type") {
                part.content_type = std::string(value);
            }
        }
        if (!named) {
            return false;
        }
        // A part's content runs to the next delimiter, so a part whose boundary never comes
        // rejects the form.
        const std::size_t end = body.find(delimiter, pos);
        if (end == std::string::npos) {
            return false;
        }
        part.content.assign(body, pos, end - pos);
        // Parts are keyed by field name, and a repeated name such as "work[]" adds another entry
        // rather than replacing the first.
        parsed.emplace(part.name, std::move(part));
        pos = end + delimiter.size();
    }
}

} // namespace korvid::standin
