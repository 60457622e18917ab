#pragma once
// Request bodies: reading one within a size limit whatever its encoding, and splitting a form.
#include <httplib.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace korvid::standin {

// Takes a request body as it arrives off the connection (the transfer encoding already undone,
// the content encoding not), undoes a gzip, deflate or br Content-Encoding as it goes, and keeps
// at most `limit` bytes of the result.
//
// Memory stays bounded by the limit whatever is sent: once the body, as sent or decoded, passes
// the limit, or once it cannot be decoded, nothing more is decoded or kept. What still arrives is
// only counted and dropped, so that a client that sends a finite body reads its answer on a clean
// connection; after kDrainBytes of it take() gives false and the connection is given up.
class BodyReader {
public:
    enum class Outcome {
        Complete,        // body() holds the whole decoded body
        TooLarge,        // the body, as sent or decoded, is larger than the limit
        Undecodable,     // the bytes do not decode in the body's content encoding
        UnknownEncoding, // a content encoding other than identity, gzip, deflate or br
    };

    static constexpr std::size_t kDrainBytes = std::size_t{1} << 30;

    BodyReader(const std::string &contentEncoding, std::size_t limit);
    ~BodyReader();
    BodyReader(const BodyReader &) = delete;
    BodyReader &operator=(const BodyReader &) = delete;

    // Takes the next bytes; false once reading on is pointless.
    bool take(const char *data, std::size_t size);
    // After the last bytes: the outcome. Until then, whether it is already decided.
    Outcome finish();
    bool refused() const { return _outcome.has_value(); }
    std::string &body() { return _body; }

    class Decoder; // undoes one content encoding

private:
    bool _keep(const char *data, std::size_t size);
    void _refuse(Outcome outcome);

    std::size_t _limit;
    std::size_t _received = 0;
    std::string _body;
    std::unique_ptr<Decoder> _decoder; // none for identity
    std::optional<Outcome> _outcome;   // set once the body is refused
};

// Splits a multipart/form-data body into its fields by name (each with its file name and type,
// when given). False when the content type has no usable boundary or the body is not a well
// formed form of at most kMaxFormParts parts.
inline constexpr std::size_t kMaxFormParts = 1024;
bool parseForm(const std::string &contentType, const std::string &body,
               httplib::MultipartFormDataMap &fields);

} // namespace korvid::standin
