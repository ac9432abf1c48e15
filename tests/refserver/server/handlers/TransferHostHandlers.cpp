// The transfer host: the status query of an upload and the multipart POST that sends its bytes
// from an offset. The batch id in the URL names the upload; credentials, when sent, must be those
// of its owner.

#include "core/Log.h"
#include "handlers/HandlerSupport.h"
#include "handlers/Handlers.h"

namespace ZEVRef {
namespace {

constexpr const char* kBatch = "([A-Za-z0-9]+)";
constexpr std::size_t kMaxBidLength = 256;

void SendUploadStatus(httplib::Response& response, const std::string& word) {
  Tree document;
  document.put("zev-response.upload-status", word);
  XmlAnswers::Send(response, document);
}

// Finds the batch for a transfer-host request; unknown or someone else's batch: 404.
UploadBatch& BatchOf(ServerModel& model, const ApiRequest& request) {
  UploadBatch* batch = model.uploads.Find(request.Capture(0));
  const bool allowed =
      batch != nullptr && (request.email.empty() ||
                           model.users.Find(request.email) == model.users.Find(batch->ownerEmail));
  if (!allowed) {
    throw ApiError(404, ErrorCodes::kUploadUnknown, "no such upload");
  }
  return *batch;
}

void Status(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  const bool forcedDead = context.faults.TakeTransferDead(request.path);
  const std::int64_t now = context.clock.NowSeconds();
  const auto status = context.state.MutateUnsaved([&](ServerModel& model, BlobStore&) {
    const UploadBatch& batch = BatchOf(model, request);
    const std::string word =
        forcedDead ? std::string("dead")
                   : UploadBatches::StatusWord(batch, now, model.limits.uploadLifetimeSeconds);
    return std::make_pair(word, batch.received);
  });
  Tree document;
  document.put("zev-response.interface.status", status.first);
  document.put("zev-response.interface.current-size", status.second);
  XmlAnswers::Send(response, document);
}

// Follows one multipart body: the "bid" part must name the batch before the "fname" part's bytes
// count. Bytes past the announced size, or for another batch, are read and thrown away, and the
// batch goes back to the size it had before this POST.
class UploadReceiver {
 public:
  UploadReceiver(ServerContext& context, std::string batchId, std::uint64_t startSize,
                 std::optional<std::uint64_t> dropAfter)
      : context_(context),
        batchId_(std::move(batchId)),
        startSize_(startSize),
        dropAfter_(dropAfter) {}

  bool OnPart(const httplib::MultipartFormData& part) {
    part_ = part.name;
    if (part_ == "fname") {
      sawFile_ = true;
      bidMatches_ = bid_ == batchId_;
    }
    return true;
  }

  bool OnBytes(const char* data, std::size_t length) {
    if (part_ == "bid") {
      bid_.append(data, std::min(length, kMaxBidLength - std::min(kMaxBidLength, bid_.size())));
      return true;
    }
    if (part_ != "fname" || !bidMatches_ || overflow_ || dropped_) {
      return true;
    }
    if (dropAfter_) {
      const std::uint64_t room = *dropAfter_ > taken_ ? *dropAfter_ - taken_ : 0;
      if (length >= room) {
        Append(data, static_cast<std::size_t>(room));
        // The rest of the body is read and thrown away, so that the client always gets to read
        // the cut's answer; stopping here would race its sending against the connection's end.
        dropped_ = true;
        return true;
      }
    }
    Append(data, length);
    return true;
  }

  std::uint64_t StartSize() const { return startSize_; }
  bool SawFile() const { return sawFile_; }
  bool BidMatches() const { return bidMatches_; }
  bool Overflow() const { return overflow_; }
  bool Dropped() const { return dropped_; }

 private:
  void Append(const char* data, std::size_t length) {
    taken_ += length;
    context_.state.MutateUnsaved([&](ServerModel& model, BlobStore& blobs) {
      UploadBatch* batch = model.uploads.Find(batchId_);
      if (batch == nullptr || batch->received + length > batch->declaredSize) {
        overflow_ = true;
        return;
      }
      blobs.Append(batchId_, data, length);
      batch->received += length;
    });
  }

  ServerContext& context_;
  std::string batchId_;
  std::uint64_t startSize_;
  std::optional<std::uint64_t> dropAfter_;
  std::string part_;
  std::string bid_;
  std::uint64_t taken_ = 0;
  bool sawFile_ = false;
  bool bidMatches_ = false;
  bool overflow_ = false;
  bool dropped_ = false;
};

// Ends the "living" state of an admitted POST when the handler leaves, normally or not.
struct PostRelease {
  ServerContext& context;
  std::string batchId;
  bool admitted;

  ~PostRelease() {
    if (admitted) {
      context.state.MutateUnsaved([&](ServerModel& model, BlobStore&) {
        UploadBatch* batch = model.uploads.Find(batchId);
        if (batch != nullptr && batch->activePosts > 0) {
          --batch->activePosts;
          batch->lastActivity = context.clock.NowSeconds();
        }
      });
    }
    ++context.uploadPostsEnded;
  }
};

void Upload(ServerContext& context, ApiRequest& request, httplib::Response& response,
            const httplib::ContentReader& reader) {
  const std::uint64_t offset = FormArgs::ToUnsigned(request.args.Required("offset"), "offset");
  const std::int64_t now = context.clock.NowSeconds();
  // Admit the POST: a wrong offset or a closed batch is answered "failed" after reading the body.
  const bool accepted = context.state.MutateUnsaved([&](ServerModel& model, BlobStore&) {
    UploadBatch& batch = BatchOf(model, request);
    const bool open =
        UploadBatches::StatusWord(batch, now, model.limits.uploadLifetimeSeconds) != "dead";
    if (!open || batch.activePosts > 0 || offset != batch.received) {
      return false;
    }
    ++batch.activePosts;
    batch.lastActivity = now;
    return true;
  });
  // However the POST ends, it no longer runs afterwards (else the batch would stay "living").
  const PostRelease release{context, request.Capture(0), accepted};

  if (!request.http.is_multipart_form_data()) {
    reader([](const char*, std::size_t) { return true; });
    throw ApiError(400, ErrorCodes::kInvalidArgument, "expected a multipart body");
  }
  if (!accepted) {
    reader([](const httplib::MultipartFormData&) { return true; },
           [](const char*, std::size_t) { return true; });
    SendUploadStatus(response, "failed");
    return;
  }

  UploadReceiver receiver(context, request.Capture(0), offset, request.dropAfterBytes);
  request.dropAfterBytes.reset();
  const bool complete =
      reader([&](const httplib::MultipartFormData& part) { return receiver.OnPart(part); },
             [&](const char* data, std::size_t length) { return receiver.OnBytes(data, length); });

  const bool whole = context.state.Mutate([&](ServerModel& model, BlobStore& blobs) {
    UploadBatch& batch = BatchOf(model, request);
    // Only bytes that arrived as the batch's file part count; anything else changes nothing.
    if (receiver.Overflow() || !receiver.SawFile() || !receiver.BidMatches()) {
      blobs.Truncate(batch.id, receiver.StartSize());
      batch.received = receiver.StartSize();
    }
    return batch.received == batch.declaredSize;
  });

  if (receiver.Dropped()) {
    LogLine("fault: upload connection dropped");
    response.status = 500;
    TruncateAnswer(response, 0);
    return;
  }
  if (!receiver.SawFile() || !receiver.BidMatches() || receiver.Overflow() || !complete) {
    throw ApiError(400, ErrorCodes::kInvalidArgument,
                   "the body is not this upload's multipart form or exceeds its size");
  }
  SendUploadStatus(response, whole ? "successful" : "incomplete");
}

}  // namespace

void RegisterTransferHostRoutes(ApiRouter& router, ServerContext& context) {
  using namespace std::placeholders;
  router.Plain("GET", std::string("/status/") + kBatch, Access::kTransferHost,
               std::bind(Status, std::ref(context), _1, _2));
  router.StreamingPost(std::string("/xmlupload/rest/v1/") + kBatch, Access::kTransferHost,
                       std::bind(Upload, std::ref(context), _1, _2, _3));
}

}  // namespace ZEVRef
