// Uploads on the REST side: the upload slot and the finalisation of new and updated files.

#include <cctype>

#include "core/RandomText.h"
#include "core/TextRules.h"
#include "handlers/FileFinalization.h"
#include "handlers/HandlerSupport.h"
#include "handlers/Handlers.h"

namespace ZEVRef {
namespace {

// Runs the REST half of an upload. StartUpload checks name, size, folder and quota and creates a
// batch, whose id forms the URL the bytes are sent to. A finalising handler then has CheckUpload
// compare the client's size and MD5 with the received bytes, and CommitUpload turn them into a
// stored blob. Each handler does its checks and changes inside one Mutate call, with CommitUpload
// after the last check, since it closes the batch for good.
constexpr std::size_t kBatchIdLength = 24;

std::string Lower(std::string text) {
  for (char& c : text) {
    // std::tolower is undefined for negative values, which a plain char can hold, hence the cast
    // to unsigned char.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

// Batches idle for twice their lifetime are forgotten with their bytes; until then a finished or
// expired batch still answers "dead" to the status query.
void ForgetOldBatches(ServerModel& model, BlobStore& blobs, std::int64_t now) {
  // Widened before use, as times are 64-bit seconds. A lifetime of 3600 gives a horizon of 7200.
  const std::int64_t horizon = 2 * static_cast<std::int64_t>(model.limits.uploadLifetimeSeconds);
  if (!model.uploads.SweepDue(now, horizon)) {
    return;
  }
  // The ids are collected first because erasing inside the loop would invalidate its iterator.
  std::vector<std::string> old;
  for (const auto& entry : model.uploads.All()) {
    // A batch with a running POST is kept however old it is, since the receiver still looks it up
    // for each piece of data.
    if (entry.second.activePosts == 0 && now - entry.second.lastActivity > horizon) {
      old.push_back(entry.first);
    }
  }
  for (const std::string& id : old) {
    blobs.Discard(id);
    model.uploads.Erase(id);
  }
}

void StartUpload(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  const std::string name = request.args.Required("name");
  const std::string folderId = request.args.Required("folderId");
  const std::uint64_t size = FormArgs::ToUnsigned(request.args.Required("size"), "size");
  const std::int64_t now = context.clock.NowSeconds();
  const std::string batchId = context.state.Mutate([&](ServerModel& model, BlobStore& blobs) {
    CheckItemName(name, model.limits, false);
    if (size > model.limits.maxFileSize) {
      throw ApiError(403, ErrorCodes::kFileTooLarge, "the file is larger than the account allows");
    }
    const ViewItem folder = UserView(model, request.email).Folder(folderId);
    CheckWritable(folder);
    Workspace& workspace = HolderOf(model, folder);
    CheckFolderRoom(workspace, folderId, model.limits, false);
    // Written as a subtraction so that usage plus size cannot overflow; the first test keeps the
    // subtraction from wrapping below zero. With a quota of 100 and a size of 30, a usage of 70
    // passes and 71 is refused.
    if (size > model.limits.storageQuota || workspace.Usage() > model.limits.storageQuota - size) {
      throw ApiError(507, ErrorCodes::kQuotaExceeded, "the workspace is over its storage quota");
    }
    // Runs after the checks, so a refused start sweeps nothing.
    ForgetOldBatches(model, blobs, now);
    UploadBatch batch;
    batch.id = RandomAlphanumeric(kBatchIdLength);
    // Stores the account's own address, not the one in the request: CheckUpload compares it as
    // plain text with the result of the same lookup.
    batch.ownerEmail = AccountOf(model, request.email).email;
    batch.workspaceId = workspace.Id();
    batch.folderId = folderId;
    batch.name = name;
    batch.declaredSize = size;
    batch.lastActivity = now;
    return model.uploads.Create(batch).id;
  });
  Tree document;
  document.put("zev-response.interface.batch-id", batchId);
  // The path has to match the streaming route of the transfer host, whose capture accepts letters
  // and digits only.
  document.put("zev-response.interface.upload-urls.upload-url",
               context.transferBaseUrl + "/xmlupload/rest/v1/" + batchId);
  XmlAnswers::Send(response, document);
}

// The new content a finalisation describes, checked against the bytes the host received.
struct Finalisation {
  // Points into model.uploads, so it may be used only inside the Mutate call that found it.
  // CheckUpload returns it non-null.
  UploadBatch* batch = nullptr;
  Item content;  // size, md5, client dates
};

// Changes nothing in the model, so after an error the client can send missing bytes or finalise
// again with corrected values.
Finalisation CheckUpload(ServerModel& model, const BlobStore& blobs, const ApiRequest& request) {
  const std::string batchId = request.args.Required("externalId");
  const std::uint64_t size = FormArgs::ToUnsigned(request.args.Required("size"), "size");
  const std::string md5 = Lower(request.args.Required("md5"));
  Finalisation result;
  result.batch = model.uploads.Find(batchId);
  // Unknown, already finished and foreign batches share one answer, so a second finalisation of
  // the same batch gets 404.
  if (result.batch == nullptr || result.batch->finished ||
      result.batch->ownerEmail != AccountOf(model, request.email).email) {
    throw ApiError(404, ErrorCodes::kUploadUnknown, "no such upload");
  }
  // The byte count alone is not enough: a POST still running may yet put the batch back to its
  // earlier size.
  if (result.batch->activePosts > 0 || result.batch->received != result.batch->declaredSize) {
    throw ApiError(400, ErrorCodes::kUploadIncomplete, "the upload is not complete");
  }
  if (size != result.batch->received) {
    throw ApiError(400, ErrorCodes::kSizeMismatch, "the size differs from the bytes received");
  }
  // The client's value was lowered above, so upper-case hex digits match as well.
  if (md5 != blobs.PartMd5(batchId)) {
    throw ApiError(400, ErrorCodes::kChecksumMismatch, "the MD5 differs from the bytes received");
  }
  result.content.size = size;
  result.content.md5 = md5;
  if (const auto created = request.args.Get("clientCreateDate")) {
    result.content.clientCreateMs = FormArgs::ToUnsigned(*created, "clientCreateDate");
  }
  if (const auto updated = request.args.Get("clientUpdateDate")) {
    result.content.clientUpdateMs = FormArgs::ToUnsigned(*updated, "clientUpdateDate");
  }
  return result;
}

// Turns the batch's bytes into a stored content and closes the batch.
std::string CommitUpload(BlobStore& blobs, UploadBatch& batch) {
  // The content gets an id of its own, separate from the batch id, and this is what Item::blobId
  // refers to from now on.
  const std::string blobId = RandomAlphanumeric(kBatchIdLength);
  blobs.Commit(batch.id, blobId);
  batch.finished = true;
  return blobId;
}

// Commits the bytes before adding the item, so callers must have finished every check that can
// refuse the upload. The returned reference points into the workspace; use it only within the same
// Mutate call.
const Item& AddUploadedFile(Workspace& workspace, BlobStore& blobs, Finalisation& upload,
                            const std::string& folderId, const std::string& name,
                            std::int64_t now) {
  Item file = upload.content;
  file.parentId = folderId;
  file.name = name;
  file.blobId = CommitUpload(blobs, *upload.batch);
  return workspace.AddFile(file, now);
}

void FinalizeCreate(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  const std::string parentId = request.args.Required("parentid");
  const std::string name = request.args.Required("name");
  const std::int64_t now = context.clock.NowSeconds();
  XmlAnswers::Send(response, context.state.Mutate([&](ServerModel& model, BlobStore& blobs) {
    CheckItemName(name, model.limits, false);
    Finalisation upload = CheckUpload(model, blobs, request);
    upload.content.universalId = request.args.Get("universalId").value_or("");
    // An absent universal ID has become an empty string and passes; 1024 bytes is the longest
    // accepted.
    if (upload.content.universalId.size() > 1024) {
      throw ApiError(400, ErrorCodes::kInvalidArgument, "the universal ID is too long");
    }
    TextRules::CheckStorable(upload.content.universalId, "the universal ID");
    const ViewItem parent = UserView(model, request.email).Folder(parentId);
    CheckWritable(parent);
    Workspace& workspace = HolderOf(model, parent);
    CheckFolderRoom(workspace, parentId, model.limits, false);
    // Tested before the commit, so after a 409 the batch is still open and can be finalised under
    // another name.
    if (workspace.ChildNamed(parentId, name) != nullptr) {
      throw ApiError(409, ErrorCodes::kNameConflict,
                     "the folder already holds an item of that name");
    }
    Tree document;
    document.add_child(
        "file", XmlAnswers::File(AddUploadedFile(workspace, blobs, upload, parentId, name, now)));
    return document;
  }));
}

}  // namespace

// Replaces the content if the client saw the latest revision, and otherwise stores the upload as a
// second file. For a live file at revision 12, previousRevision "12" replaces it, while "11" leads
// to a copy, as does any value for a tombstone.
void FinalizeFileUpdate(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  const std::string previousRevision = request.args.Required("previousRevision");
  const std::int64_t now = context.clock.NowSeconds();
  XmlAnswers::Send(response, context.state.Mutate([&](ServerModel& model, BlobStore& blobs) {
    // A file of the account's own workspace may be a tombstone (the upload is then kept as a new
    // file); a file of a shared folder must be live.
    const UserView view(model, request.email);
    // FindAny also returns tombstones, unlike the lookup through the view used for files outside
    // the own workspace.
    const Item* own = view.Own().FindAny(request.Capture(0));
    const auto found = own != nullptr ? std::optional<ViewItem>(ViewItem{view.Own().Id(), own})
                                      : view.Find(request.Capture(0));
    if (!found || found->item->isFolder) {
      throw ApiError(404, ErrorCodes::kNotFound, "no such file");
    }
    CheckWritable(*found);
    Workspace& workspace = HolderOf(model, *found);
    const Item* known = found->item;
    Finalisation upload = CheckUpload(model, blobs, request);
    Tree document;
    // Compared as text, so "012" does not count as revision 12 and gives a copy.
    if (!known->deleted && previousRevision == std::to_string(known->revision)) {
      upload.content.blobId = CommitUpload(blobs, *upload.batch);
      const std::string oldBlob = workspace.ReplaceContent(known->id, upload.content, now);
      // The old blob goes only after the item has its new content. An empty id means there is none
      // to remove.
      if (!oldBlob.empty()) {
        blobs.Remove(oldBlob);
      }
      // Looked up again, so that the answer shows the item as it is after the replacement.
      document.add_child("file", XmlAnswers::File(*workspace.Find(known->id)));
      return document;
    }
    // The file changed (or went) since the revision the upload was based on: keep both versions
    // by storing the upload as a new file beside it, under a free name.
    const std::string folderId =
        workspace.IsFolder(known->parentId) ? known->parentId : Workspace::kRootId;
    std::string name = request.args.Get("name").value_or(known->name);
    // An unusable name must not cost the client its upload: the file's present name is taken
    // instead.
    try {
      CheckItemName(name, model.limits, false);
    } catch (const ApiError&) {
      name = known->name;
    }
    // Needed on this path only, as replacing content adds no item to a folder. It precedes the
    // commit, so a full folder leaves the batch open.
    CheckFolderRoom(workspace, folderId, model.limits, false);
    const Item& copy = AddUploadedFile(workspace, blobs, upload, folderId,
                                       workspace.FreeName(folderId, name), now);
    document.add_child("file", XmlAnswers::File(copy));
    return document;
  }));
}

void RegisterUploadRoutes(ApiRouter& router, ServerContext& context) {
  using namespace std::placeholders;
  router.Api("POST", "/files/data", Access::kToken,
             std::bind(StartUpload, std::ref(context), _1, _2));
  // The pattern's optional slash accepts both "/files" and "/files/".
  router.Api("POST", "/files/?", Access::kToken,
             std::bind(FinalizeCreate, std::ref(context), _1, _2));
}

}  // namespace ZEVRef
