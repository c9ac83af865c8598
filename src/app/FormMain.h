// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/AttachmentStore.h"
#include "app/BackgroundWork.h"
#include "app/FileKindIcons.h"
#include "components/Dialogs.h"
#include "components/GroupedLines.h"
#include "crypto/blowfish.h"
#include "crypto/secret.h"

#include <QByteArrayView>
#include <QColor>
#include <QKeySequence>
#include <QMainWindow>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class QAction;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QMimeData;
class QMouseEvent;
class QPlainTextEdit;
class QPrinter;
class QSplitter;
class QSplitterHandle;
class QToolButton;

namespace zelmarin {

struct AttachmentInput;
struct Diagnosis;
struct UnpackResult;

class StoredRecords;
class SvgPicture;
class TCheckPwdForm;
class TDragDropFiles;
class TDragFilesSrc;
class TDragFilesTrg;
class TFHelp;
class TFProperties;
class TPasswordMeter;
class TWinTaskbar;

// The main window. It owns everything the program keeps for a run: the controls, the
// attachment list with its store (AttachmentStore: the private working folders), and the flags
// the commands share. The implementation is split by concern, one file each:
//   FormMain.cpp                          start-up, setting, resize, close
//   FormMainLayout.cpp                    the controls and the dialogs
//   FormMainWindowClipboardCommands.cpp   Encrypt/Decrypt Window and to/from Clipboard, the
//                                         password confirmation
//   FormMainCryptFileCommands.cpp         Encrypt to File and Decrypt File, streamed
//   FormMainContainer.cpp                 the message container out of and back into the window
//   FormMainAttachmentList.cpp            the attachment list's rows and status
//   FormMainAttachmentCommands.cpp        open, save, properties, copy and paste of attachments
//   FormMainTextCommands.cpp              the text area's commands
//   FormMainEditing.cpp                   their wiring, and what Copy works on
//   FormMainPassphrase.cpp                the passphrase generator
//   FormMainDesktop.cpp                   drag, drop, tray and help
class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormMain(QWidget* parent = nullptr);
    ~TFormMain() override;

    // ---- Attachment list and working folder (FormMainAttachmentList.cpp) ----

    // A new, empty, exclusively created file in the working folder, which is made on first use;
    // an empty string when no file can be made there. When the folder itself cannot be made
    // the user is told, the window closes and CommandAborted ends the calling command.
    // `bytes` is what the caller will put there: a file the in-memory folder has no room for
    // goes to a second working folder in the temporary folder.
    QString NewWorkFile(quint64 bytes = 0);
    // Attaches the disk files in order, passing over folders, missing paths, anything that is
    // not a regular file and names already attached (letter case ignored). A file that would
    // make the message larger than any copy of the program unpacks (kMaxMessageBytes) is not
    // copied at all, and the user is told. Returns how many were attached. The caller shows
    // the panel.
    int AddFiles(const QStringList& paths);
    // Attaches bytes unpacked from a message under a name made safe for the working folder.
    // Always adds a row; if the bytes cannot be stored the row has no stored copy. A caller
    // adding many rows updates the status once at the end instead (the total reads every row).
    void AttachBytes(const QString& name, QByteArrayView bytes, bool updateStatus = true);
    // Adds a row for a copy already stored in the working folder (empty: the bytes could not be
    // stored), under a name made safe for it. The caller updates the status.
    void attachStored(const QString& name, const QString& stored);
    // The row's named copy (made again from the stored copy when missing), or an empty string
    // for no row, a row without a stored copy, or a copy that cannot be made.
    QString NamedCopyPath(const QListWidgetItem* row);
    void Clear1Click();  // removes the selected row
    void Clear2Click();  // removes every row
    void UpdateFilesStatus();
    void ShowFilesPanel();
    quint64 TotalFilesSize() const;
    static qint64 StoredFileSize(const QString& path);  // -1 when there is no such file
    // Deletes everything in the working folder and the folder itself; a folder that cannot be
    // removed raises CommandError "I/O error <system error number>".
    void CleanWorkDir();

    // Walking the attachments in list order.
    int attachmentCount() const;
    const TFileAttach* attachment(int row) const;
    static const TFileAttach* FileAttachOf(const QListWidgetItem* row);
    const QStringList& fileNames() const { return FFileNames; }
    const QString& workDir() const { return m_attachmentStore.workDir(); }

    // ---- Window state ----
    bool windowShown() const { return WindowShown; }
    bool pwdChanged() const { return FPwdChanged; }
    bool filesActive() const { return FFilesActive; }
    QString statusText(int panel) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // ---- Layout (FormMainLayout.cpp) ----
    void createCommandBar(QWidget* strip);
    void createPasswordRow(QWidget* strip);
    void createTextTools(QWidget* strip);
    void createWorkArea(QWidget* central);
    void orderTabStops();
    void createStatusBar();
    void createMenus();
    void createDialogs();
    struct ToolButtonInfo {
        const char* name;   // objectName
        QString command;    // what a screen reader calls it
        QString hint;       // tool tip, and a screen reader's description
        QKeySequence keys;  // empty: none of its own
    };
    QToolButton* makeToolButton(QWidget* parent, const ToolButtonInfo& info, const QString& icon);
    void connectCommands();

    // ---- Start-up, resize, close (FormMain.cpp) ----
    void FormCreate();
    void FormResize();
    int outerWidth() const;

    // ---- Attachment list internals (FormMainAttachmentList.cpp) ----
    void SpeedButton5Click();
    void LVFilesDeletion(const QListWidgetItem* row);
    void removeRow(QListWidgetItem* row);
    QIcon iconForName(const QString& name) const;
    // What the attachments take in a message (FormMainContainer.cpp), and a name's bytes there.
    quint64 attachmentsMessageBytes() const;
    static std::size_t wireNameBytes(const QString& name);

    // ---- Encrypt and decrypt commands (FormMainWindowClipboardCommands.cpp; the file
    //      commands' entry points in FormMainCryptFileCommands.cpp) ----
public:
    // Unpacks a deciphered container into the window: the text in blue, the files through
    // AttachBytes. On a failed check the user is asked first, with the diagnosis beneath the
    // question; No leaves the window as it was.
    void RestoreContainer(std::span<const std::uint8_t> data, const QString& diagnosis = {});
    // True when the command may use the password now in EPassWord (asks for it again when
    // confirmation is on and the box was edited since the last match).
    bool CheckPwd();
    void EncryptText(bool ToClipboard);
    void DecryptText(bool FromClipboard);
    void EncryptToFile();
    void DecryptFromFile();
    // Makes the window wait to decrypt this file (one given on the command line): the status
    // bar names it and the password box takes the focus; Decrypt File and Enter in the password
    // box decrypt it without asking for a file. It waits until it decrypts with a matching
    // check, cannot be read, or the user picks a file in the dialog. After a failed check Enter
    // tries it again (with the password typed anew) while Decrypt File asks for a file as usual.
    void setPendingCryptFile(const QString& path);

private:
    void wireCryptoCommands();
    // Runs the command on the button's clicks, then puts the keyboard focus where the user goes
    // on: back on the control that had it, or in the text area for a result shown there.
    void connectCryptoCommand(QToolButton* button, bool resultInText, const std::function<void()>& command);
    bool nothingToEncrypt() const;
    void setKeyFromPassword();
    QString memoText() const;
    void setMemoColor(const QColor& color);
    void Memo1Change();
    void caretToStart();
    // Puts the armor, made ready on the work's thread, in the text area; false when there is none.
    bool showArmoredText(GroupedLines::Prepared armored);
    void EPassWordReturn();
    // Offers a passphrase of random words; one the user takes goes into the password box as if
    // typed, so the usual confirmation still applies.
    void GeneratePwdBtnClick();
    void decryptCryptFile(const QString& path);
    void dropPendingCryptFile();
    // checkFailed, when given, tells whether the deciphered file failed its check.
    bool readCryptFile(const QString& path, bool* checkFailed = nullptr);
    // RestoreContainer, but on a failed check diagnose() first says why, and a message it
    // mends is restored instead (and the user told where it was mended). False when the check
    // failed and nothing was mended.
    bool restoreDiagnosed(std::span<const std::uint8_t> data, const std::function<Diagnosis()>& diagnose);
    // RestoreContainer of a container already walked (the records are views into it).
    void restoreUnpacked(const UnpackResult& unpacked, const QString& diagnosis);
    // The same for a message unpacked piece by piece into stored copies; `deciphered` is how
    // many bytes the cipher went through.
    void restoreStored(StoredRecords& records, const UnpackResult& unpacked, std::uint64_t deciphered,
                       const QString& diagnosis);
    struct ArrivedMessage;
    void restoreArrived(const ArrivedMessage& message, const QString& diagnosis);
    // restore() with no diagnosis after a matching check; else diagnose() says why (and a
    // mended message is restored instead). False when the check failed and nothing was mended.
    bool restoreChecked(bool checksumOk, const std::function<Diagnosis()>& diagnose,
                        const std::function<void(const QString&)>& restore);
    // Puts back what an encryption took out of the window when it cannot deliver its result;
    // the container may already be enciphered with the key in Blowfish1.
    void undoBuildContainer(std::span<std::uint8_t> container, bool enciphered) noexcept;

    // ---- The long work of the commands, off the GUI thread (FormMainCryptFileCommands.cpp) ----
    // The text area in the message's code page with CR LF breaks and no zero byte.
    SecretBytes memoWireText();
    // Every attachment's stored copy, measured once, with its name as the message holds it;
    // `captions` gets the rows' names. A stored copy that is gone is a CommandError.
    std::vector<AttachmentInput> attachmentInputs(QStringList& captions) const;
    // A CommandError for a container larger than any copy of the program unpacks.
    static void refuseLargeMessage(std::uint64_t containerBytes);
    // Runs the job with its progress dialog (BackgroundWork). A close asked for meanwhile is
    // carried out once the job has been stopped; after a job that finished, it is not.
    BackgroundWork::Outcome runWork(const QString& what, std::uint64_t total,
                                    const std::function<void(BackgroundWork&)>& job);
    // Encrypt Window's and Encrypt to Clipboard's work: the text area and every attachment
    // packed into a container in memory, enciphered with the key in Blowfish1 and armored, off
    // the GUI thread. accept() first hears the armor's length and may refuse it before anything
    // is read; finish(), when given, takes the armor on the work's thread after it is made.
    // False when refused or cancelled; the window is untouched either way (the caller empties it
    // once the result is delivered).
    bool encipherWindow(SecretBytes& container, QByteArray& armored,
                        const std::function<bool(std::uint64_t armorBytes)>& accept,
                        const std::function<void(QByteArray& armored)>& finish = {});
    struct WindowMessage;
    // The text area and the attachments as a message to encrypt (their sizes measured now; a
    // CommandError when too large for any copy to unpack).
    std::unique_ptr<WindowMessage> windowMessage();
    // runWork for a job that reads the message: an attachment that cannot be read to its end
    // ends the command with a CommandError that names it.
    BackgroundWork::Outcome runOnMessage(WindowMessage& message, const QString& what, std::uint64_t total,
                                         const std::function<void(BackgroundWork&)>& job);
    // Enciphers the window's message into the file piece by piece. False when cancelled or
    // when the file could not be written (the user has been told); the window is untouched.
    bool writeCryptFile(const QString& path);
    BackgroundWork* m_work = nullptr;  // the job running now
    bool m_closeAfterWork = false;     // the user asked to close (and to stop the job)
    bool m_quitAfterWork = false;      // ... from the tray's Exit

    TBlowfish Blowfish1;
    TCheckPwdForm* CheckPwdForm = nullptr;
    QColor m_memoNormalColor;
    // Loads long texts into Memo1 a group of lines to a text block, and reads them back.
    GroupedLines* m_memoLines = nullptr;
    QString m_pendingCryptFile;
    bool m_pendingCryptFailed = false;
    QLabel* m_pendingPanel = nullptr;  // made with the first pending file

    // ---- Text area and attachment commands (FormMainEditing.cpp, FormMainTextCommands.cpp,
    //      FormMainAttachmentCommands.cpp) ----
public:
    // Puts the selected attachment on the clipboard as a file. False when no row is selected
    // or the row has no file to give.
    bool CopySelectedFile();
    // Attaches the files the clipboard names and shows the panel if any was attached. True
    // when the clipboard named at least one file, whether or not any could be attached.
    bool PasteFiles();
    // The most the text area holds, in characters.
    static constexpr qsizetype kMaxTextLength = 128000000;

private:
    // What the user is told when a text does not fit the text area.
    static inline const QString kTooLargeToDisplay = QStringLiteral("The text size is too large to be displayed!");
    void createEditingCommands();
    QListWidgetItem* selectedRow() const;
    // Attachment commands
    void Open1Click();
    void SaveAs1Click();
    void Properties1Click();
    void BtnCopyFileClick();
    void Copy2Click();
    void BtnPasteFileClick();
    void Paste2Click();
    // Which side Copy works on
    void LVFilesClick();
    void Memo1SelectionChange();
    void LVFilesEnter();
    // Text area commands
    void BtnNewClick();
    void OpenBtnClick();
    void SaveBtnClick();
    void PrintBtnClick();
    void CutClick();
    void CopyClick();
    void PasteClick();
    void UndoClick();
    void Delete1Click();
    void SelectAllClick();
    // Attaches the files and shows the panel if any was attached; false for no names.
    bool attachNamedFiles(const QStringList& names);
    // A paste or a drop of text into the text area; long texts load as fast as a command's.
    // Files with no text of their own beside their names are attached instead.
    void insertPastedText(const QMimeData& source);

    TDragDropFiles* DragDropFuncs = nullptr;
    TFProperties* FProperties = nullptr;
    // Made at the first Print and kept, so the printer chosen last is offered again.
    std::shared_ptr<QPrinter> PrintDialog1;


    // ---- Drag, drop, tray and help (FormMainDesktop.cpp) ----
public:
    // Whether the desktop has a notification area to hide the window to; replaceable for
    // tests (an empty function asks the desktop).
    static void setNotificationAreaProbe(std::function<bool()> probe);
    static bool notificationAreaAvailable();

private:
    // Sets up the drag source, the drop targets, the tray icon with its menu and the help
    // window, then installs the minimise and restore handlers; runs once the window is made.
    void wireDesktop();
    void createDragAndDrop();
    void createTaskbar();
    void installApplicationHandlers();
    bool LVFilesMouseMove(const QMouseEvent& event);
    void DragFilesTrg1Drop(const TDragFilesTrg* sender);
    void attachDropped();
    void TaskbarClick();
    void ToggleShow1Click();
    void Exit1Click();
    void ToggleMainWindow();
    void restoreApplication();
    void HideOnMinimize();
    void IgnoreRestore();
    void ToolButton1Click();

    TDragFilesSrc* DragFilesSrc1 = nullptr;
    TDragFilesTrg* DragFilesTrg1 = nullptr;
    TDragFilesTrg* DragFilesTrg2 = nullptr;
    // One drag per press of the button: once a drag has been called off with Escape, moving
    // on with the button still held starts no new one.
    bool m_dragDoneThisPress = false;
    // Files dropped and not attached yet, a list per drop.
    QList<QStringList> m_droppedFiles;
    TWinTaskbar* Taskbar = nullptr;
    QMenu* TrayMenu = nullptr;
    QAction* ToggleShow1 = nullptr;
    QAction* N1 = nullptr;
    QAction* Exit1 = nullptr;
    TFHelp* FHelp = nullptr;

    // Command toolbar
    QWidget* ToolBar2 = nullptr;
    QToolButton* Button1 = nullptr;
    QToolButton* Button2 = nullptr;
    QToolButton* ToolButton18 = nullptr;
    QToolButton* ToolButton20 = nullptr;
    QToolButton* ToolButton2 = nullptr;
    QToolButton* ToolButton3 = nullptr;
    QToolButton* ToolButton1 = nullptr;
    QWidget* m_logoPanel = nullptr;
    QHBoxLayout* m_logoLayout = nullptr;
    SvgPicture* Image1 = nullptr;

    // Password row
    QLineEdit* EPassWord = nullptr;
    QToolButton* DoubleCheckBtn = nullptr;
    QToolButton* GeneratePwdBtn = nullptr;

    // Text-tool row
    QToolButton* BtnNew = nullptr;
    QToolButton* OpenBtn = nullptr;
    QToolButton* SaveBtn = nullptr;
    QToolButton* PrintBtn = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QToolButton* SpeedButton4 = nullptr;
    QToolButton* SelAllBtn = nullptr;
    QToolButton* SpeedButton5 = nullptr;
    // Beside the text tools, under the password box: how long a search for the password takes.
    TPasswordMeter* PwdMeter = nullptr;

    // Work area
    QPlainTextEdit* Memo1 = nullptr;
    QSplitter* m_workArea = nullptr;
    QSplitterHandle* SplitFiles = nullptr;
    QWidget* PFiles = nullptr;
    QListWidget* LVFiles = nullptr;
    QWidget* PFileBtns = nullptr;
    QToolButton* SpeedButton8 = nullptr;
    QToolButton* BtnCopyFile = nullptr;
    QToolButton* BtnPasteFile = nullptr;

    // Status bar
    QLabel* m_summaryPanel = nullptr;
    QLabel* m_versionPanel = nullptr;

    // Context menus
    QMenu* PopupClipFuncs = nullptr;
    QAction* Undo1 = nullptr;
    QAction* Cut1 = nullptr;
    QAction* Copy1 = nullptr;
    QAction* Paste1 = nullptr;
    QAction* Delete1 = nullptr;
    QAction* SelectAll1 = nullptr;
    QMenu* PopupFile = nullptr;
    QAction* Open1 = nullptr;
    QAction* SaveAs1 = nullptr;
    QAction* Copy2 = nullptr;
    QAction* Paste2 = nullptr;
    QAction* Clear1 = nullptr;
    QAction* Properties1 = nullptr;

    // File dialogs; the commands keep the last file name in them between uses.
    Dialogs::FileRequest OpenDialog1;
    Dialogs::FileRequest SaveDialog1;
    Dialogs::FileRequest OpenCryptDialog;
    Dialogs::FileRequest SaveCryptDialog;
    Dialogs::FileRequest OpenDialog2;
    Dialogs::FileRequest SaveAttachDlg;

    // Attachment list state; the store's folders go with the window.
    AttachmentStore m_attachmentStore;
    QStringList FFileNames;
    TFileKindIcons FSysImages;

    // Flags the commands share
    bool WindowShown = true;
    bool FPwdChanged = false;
    bool FFilesActive = false;
};

} // namespace zelmarin
