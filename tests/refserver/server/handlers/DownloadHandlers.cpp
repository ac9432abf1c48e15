// Ranged downloads of a file revision.

#include <memory>

#include "handlers/HandlerSupport.h"
#include "handlers/Handlers.h"
#include "store/BlobStore.h"

namespace ZEVRef {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

struct ByteRange {
  bool present = false;
  std::uint64_t first = 0;
  std::optional<std::uint64_t> last;
  std::optional<std::uint64_t> suffix;  // "bytes=-N": the last N bytes
};

// "bytes=N-" (what the agent sends), "bytes=N-M" or "bytes=-N"; anything else is refused with 400.
ByteRange ParseRange(const std::string& header) {
  ByteRange range;
  if (header.empty()) {
    return range;
  }
  static const std::string kUnit = "bytes=";
  const auto dash = header.find('-');
  if (header.compare(0, kUnit.size(), kUnit) != 0 || dash == std::string::npos) {
    throw ApiError(400, ErrorCodes::kInvalidArgument, "unsupported Range header");
  }
  range.present = true;
  const std::string first = header.substr(kUnit.size(), dash - kUnit.size());
  const std::string last = header.substr(dash + 1);
  if (first.empty()) {
    range.suffix = FormArgs::ToUnsigned(last, "range");
    return range;
  }
  range.first = FormArgs::ToUnsigned(first, "range");
  if (!last.empty()) {
    range.last = FormArgs::ToUnsigned(last, "range");
    if (*range.last < range.first) {
      throw ApiError(400, ErrorCodes::kInvalidArgument, "unsupported Range header");
    }
  }
  return range;
}

void Download(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  // An injected fault answers as a server without range support: the header goes unread.
  ByteRange range =
      ParseRange(request.ignoreRange ? std::string() : request.http.get_header_value("Range"));
  // The library would cut the body again by the request's ranges; this handler answers them.
  const_cast<httplib::Request&>(request.http).ranges.clear();
  const std::shared_ptr<const BlobReader> content = context.state.Read([&](const ServerModel& model,
                                                                           const BlobStore& blobs) {
    const auto found = UserView(model, request.email).Find(request.Capture(0));
    const Item* file = found ? found->item : nullptr;
    if (file == nullptr || file->isFolder || request.Capture(1) != std::to_string(file->revision)) {
      throw ApiError(404, ErrorCodes::kNotFound, "no such file revision");
    }
    auto reader = blobs.Open(file->blobId);
    if (reader == nullptr) {
      throw ApiError(404, ErrorCodes::kNotFound, "the content is missing");
    }
    return reader;
  });
  const std::uint64_t size = content->Size();
  const std::string total = std::to_string(size);
  if (range.suffix) {
    // No byte is the last zero bytes: "bytes=-0" cannot be satisfied.
    if (*range.suffix == 0) {
      response.set_header("Content-Range", "bytes */" + total);
      throw ApiError(416, ErrorCodes::kRangeNotSatisfiable, "an empty suffix range");
    }
    range.first = size - std::min(size, *range.suffix);
  }
  if (range.present && range.first > size) {
    response.set_header("Content-Range", "bytes */" + total);
    throw ApiError(416, ErrorCodes::kRangeNotSatisfiable, "the range starts past the end");
  }
  const std::uint64_t first = range.first;
  const std::uint64_t end = range.last ? std::min(*range.last + 1, size) : size;
  response.status = range.present ? 206 : 200;
  if (range.present) {
    // A range starting at the end is answered with an empty body: the agent already has it all.
    response.set_header("Content-Range", first == end ? "bytes */" + total
                                                      : "bytes " + std::to_string(first) + "-" +
                                                            std::to_string(end - 1) + "/" + total);
  }
  if (first == end) {
    response.set_content("", "application/octet-stream");
    return;
  }
  const std::optional<std::uint64_t> dropAfter = request.dropAfterBytes;
  request.dropAfterBytes.reset();
  const bool corrupt = request.corruptBody;
  response.set_content_provider(
      static_cast<std::size_t>(end - first), "application/octet-stream",
      [content, first, dropAfter, corrupt](std::size_t offset, std::size_t length,
                                           httplib::DataSink& sink) {
        if (dropAfter && offset >= *dropAfter) {
          return false;  // an injected break: the connection goes down mid-body
        }
        std::size_t count = std::min(length, kChunk);
        if (dropAfter) {
          count = static_cast<std::size_t>(std::min<std::uint64_t>(count, *dropAfter - offset));
        }
        std::string buffer(count, '\0');
        const std::size_t read = content->Read(first + offset, &buffer[0], count);
        if (read == 0) {
          return false;
        }
        if (corrupt) {
          for (char& c : buffer) {
            c = static_cast<char>(~c);
          }
        }
        sink.write(buffer.data(), read);
        return true;
      });
}

}  // namespace

void RegisterDownloadRoutes(ApiRouter& router, ServerContext& context) {
  using namespace std::placeholders;
  router.Api("GET", std::string("/files/") + kId + "/revisions/" + kId + "/data", Access::kToken,
             std::bind(Download, std::ref(context), _1, _2));
}

}  // namespace ZEVRef
