#pragma once

#include <string>
#include <vector>

// The fault-injection tests. Each is a name registered at static
// initialisation; the registration order is the test's index, by which test
// points name it. The list below is that order.

namespace ZEV {

// The switch: its value names the preference group that holds the per-test
// keys ("<group>\<test><suffix>"); empty or missing turns injection off.
inline constexpr const wchar_t* GEN_TESTKEY = L"ExceptionTest";

// X(identifier part, test name), in index order.
#define ZEV_EXCEPTION_GENERATOR_TESTS(X)                               \
  X(UPDATELOCALWORKSPACE, UpdateLocalWorkspace)                        \
  X(UPDATEREMOTEWORKSPACE, UpdateRemoteWorkspace)                      \
  X(RENAMELOCALFOLDER, RenameLocalFolder)                              \
  X(RENAMEREMOTEFOLDER, RenameRemoteFolder)                            \
  X(MOVELOCALFOLDER, MoveLocalFolder)                                  \
  X(MOVEREMOTEFOLDER, MoveRemoteFolder)                                \
  X(CREATELOCALFOLDER, CreateLocalFolder)                              \
  X(CREATEREMOTEFOLDER, CreateRemoteFolder)                            \
  X(DELETELOCALFOLDER, DeleteLocalFolder)                              \
  X(DELETEREMOTEFOLDER, DeleteRemoteFolder)                            \
  X(UPLOADNEWFILE, UploadNewFile)                                      \
  X(DOWNLOADNEWFILE, DownloadNewFile)                                  \
  X(UPLOADMODIFIEDFILE, UploadModifiedFile)                            \
  X(DOWNLOADMODIFIEDFILE, DownloadModifiedFile)                        \
  X(RENAMELOCALFILE, RenameLocalFile)                                  \
  X(RENAMEREMOTEFILE, RenameRemoteFile)                                \
  X(DELETELOCALFILE, DeleteLocalFile)                                  \
  X(DELETEREMOTEFILE, DeleteRemoteFile)                                \
  X(MOVELOCALFILE, MoveLocalFile)                                      \
  X(MOVEREMOTEFILE, MoveRemoteFile)                                    \
  X(BREAKUPLOADFILE, BreakUploadFile)                                  \
  X(BREAKDOWNLOADFILE, BreakDownloadFile)                              \
  X(LOGINFAILED, LoginFailed)                                          \
  X(BREAKUPLOAD, BreakUpload)                                          \
  X(BREAKDOWNLOAD, BreakDownload)                                      \
  X(GETFOLDERINFO401, GetFolderInfo401)                                \
  X(FILE_DOWNLOAD_VERSION_CONFLICT, FileDownloadVersionConflict)       \
  X(FILE_DOWNLOAD_NAME_CONFLICT, FileDownloadNameConflict)             \
  X(FILE_DOWNLOAD_COPY_TEMP_FILE_ERROR, FileDownloadCopyTempFileError) \
  X(FILE_DOWNLOAD_MOVE_TEMP_FILE_ERROR, FileDownloadMoveTempFileError) \
  X(SETSIZELOCALFOLDER, SetSizeLocalFolder)                            \
  X(SETTYPELOCALFOLDER, SetTypeLocalFolder)                            \
  X(SETSHAREFLAGLOCALFOLDER, SetShareFlagLocalFolder)                  \
  X(SETREADONLYLOCALFOLDER, SetReadOnlyLocalFolder)                    \
  X(SETCAPABILITIESLOCALFILE, SetCapabilitiesLocalFile)                \
  X(PUTLOCALFOLDER, PutLocalFolder)                                    \
  X(REMOVELOCALFOLDER, RemoveLocalFolder)                              \
  X(COMMITLOCALFOLDERSELECTED, CommitLocalFolderSelected)              \
  X(COERSELOCALFOLDER, CoerseLocalFolder)                              \
  X(REMOVELOCALFILE, RemoveLocalFile)                                  \
  X(LOCALFILESETPARENT, LocalFileSetParent)                            \
  X(LOCALFOLDERMOVEBACK, LocalFolderMoveBack)                          \
  X(SETLOCALCONTENTFOLDER, SetLocalContentFolder)                      \
  X(REDOWNLOADFILE, RedownloadFile)                                    \
  X(SETLOCALCONTENTFILE, SetLocalContentFile)                          \
  X(LOCALFILEMOVEBACK, LocalFileMoveBack)                              \
  X(SETNEWFOLDER, SetNewFolder)                                        \
  X(COERSEFOLDERTOSELECTIVESYNC, CoerseFolderToSelectiveSync)          \
  X(WORKSPACEDELTAS, WorkspaceDeltas)

// The name constants, e.g. GEN_UPLOADNEWFILE = "UploadNewFile".
#define ZEV_GEN_NAME_CONSTANT(id, name) inline constexpr const wchar_t* GEN_##id = L"" #name;
ZEV_EXCEPTION_GENERATOR_TESTS(ZEV_GEN_NAME_CONSTANT)
#undef ZEV_GEN_NAME_CONSTANT

// The indexes test points pass, e.g. kGenUploadNewFile = 10.
enum ExceptionGeneratorTest : int {
#define ZEV_GEN_INDEX(id, name) kGen##name,
  ZEV_EXCEPTION_GENERATOR_TESTS(ZEV_GEN_INDEX)
#undef ZEV_GEN_INDEX
      kGenTestCount
};

// Registers one test name at static initialisation (appends it to
// s_Prefixes). The registrars of the tests above are ZEV::macroClass<id>.
class ExceptionGeneratorAddTest {
 public:
  explicit ExceptionGeneratorAddTest(const std::wstring& name);
};

// The registered test names in registration order. Written only during
// static initialisation; read-only afterwards.
extern std::vector<std::wstring> s_Prefixes;

}  // namespace ZEV
