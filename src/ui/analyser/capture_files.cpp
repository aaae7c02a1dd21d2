/*
 * Opens, saves and exports the capture the window shows, and reads VCD or sigrok files into one of
 * its groups. Exports are rows of a table built in the constructor. runExport asks for a name,
 * runs the row's writer into memory and writes the bytes out in one go. Wave files go through a
 * job in two rounds: readWaveIntoGroup asks the job for a survey, waveRead passes that survey to
 * chooseAndRead for the dialog, and the second round's result is put into the capture and
 * announced through captureChanged.
 */
#include "ui/analyser/capture_files.h"

#include "files/capture_csv.h"
#include "files/la_file.h"
#include "files/save_file.h"
#include "files/sigrok_session.h"
#include "files/vcd.h"
#include "files/wave_open.h"
#include "files/wave_open_job.h"
#include "model/analyser/sample_store.h"
#include "model/analyser/steps.h"
#include "model/analyser/wave_choice.h"
#include "ui/analyser/wave_open_dialog.h"
#include "widgets/prompts.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QProgressDialog>
#include <QStringList>

#include <algorithm>

const QString CaptureFiles::CaptureFileFilter = QStringLiteral("波形文件|*.LA|*.*|*.*");

namespace {

// The writers take only the valid part of page 0: a count below 0 becomes 0, and one above
// LAPageSize becomes LAPageSize.
int32_t SampleCount(const Capture& capture) { return std::clamp<int32_t>(capture.sampleCount, 0, LAPageSize); }

// Copies the string's bytes unchanged, with no text conversion.
QByteArray Bytes(const std::string& text) { return QByteArray(text.data(), qsizetype(text.size())); }

// One 1-bit wire per channel; the 8-bit vectors only when asked for, because sigrok's VCD reader
// stops at the first one.
CaptureFiles::Writer VcdWriter(bool vectors)
{
    // vectors is captured by value, so each of the two VCD rows keeps its own setting.
    return [vectors](const Capture& capture, QByteArray& bytes, QString&) {
        bytes = Bytes(WriteVcd(ExportedGroups(capture), SampleCount(capture), CaptureRateIndex(capture), vectors));
        return true;
    };
}

bool WriteSigrok(const Capture& capture, QByteArray& bytes, QString& reason)
{
    std::vector<uint8_t> data;
    std::string error;
    // A failed session write passes its error text up as the reason the user is shown.
    if (!WriteSigrokSession(ExportedGroups(capture), SampleCount(capture), SamplePeriodNs(CaptureRateIndex(capture)), data, error)) {
        reason = QString::fromStdString(error);
        return false;
    }
    bytes = QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
    return true;
}

bool WriteCsv(const Capture& capture, QByteArray& bytes, QString&)
{
    // The CSV export writes only the first of the exported groups.
    bytes = Bytes(WriteCaptureCsv(ExportedGroups(capture)[0], SampleCount(capture), CapturePeriodNs(capture)));
    return true;
}

} // namespace

CaptureFiles::CaptureFiles(QWidget& window, Capture& capture, std::function<const QImage&()> picture)
    : window_(window), capture_(capture), picture_(std::move(picture))
{
    // The PNG writer calls picture_ when the export runs, so it saves the window as last painted
    // at that moment; it captures this, so the table must not outlive the object.
    auto png = [this](const Capture&, QByteArray& bytes, QString&) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // A failed PNG save returns false and leaves the reason empty.
        return picture_().save(&buffer, "PNG");
    };
    const QString vcdFilter = QStringLiteral("VCD文件|*.vcd");
    exports_ = {
        {"exportVcdAction", QStringLiteral("导出VCD..."), QStringLiteral("导出VCD"), vcdFilter, VcdWriter(false)},
        {"exportVcdVectorsAction", QStringLiteral("导出VCD(另加8位总线)..."), QStringLiteral("导出VCD"), vcdFilter,
         VcdWriter(true)},
        {"exportSigrokAction", QStringLiteral("导出sigrok会话(.sr)..."), QStringLiteral("导出sigrok会话"),
         QStringLiteral("sigrok会话|*.sr"), WriteSigrok},
        {"exportCsvAction", QStringLiteral("导出CSV..."), QStringLiteral("导出CSV"), QStringLiteral("CSV文件|*.csv"),
         WriteCsv},
        {"exportPngAction", QStringLiteral("导出PNG图片..."), QStringLiteral("导出PNG图片"),
         QStringLiteral("PNG图片|*.png"), png},
    };
}

QString CaptureFiles::askSaveName(const QString& title, const QString& filter)
{
    // An empty name means the dialog was cancelled, and nothing is written.
    const QString name = prompts().saveFile(&window_, title, filter, QString(), false);
    if (name.isEmpty())
        return {};
    // Declining to replace an existing file counts as cancelling: no file is touched.
    if (QFileInfo::exists(name) && !prompts().confirm(QStringLiteral("文件已存在, 重写? ") + name))
        return {};
    return name;
}

void CaptureFiles::runExport(const Export& e)
{
    const QString name = askSaveName(e.title, e.filter);
    if (name.isEmpty())
        return;
    QByteArray bytes;
    QString reason;
    // A write that did not reach the disk must not look like one that did.
    if (!e.write(capture_, bytes, reason) ||
        !SaveWholeFile(name, reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), &reason))
        prompts().message(MsgKind::Error, SaveFailureText(QStringLiteral("写文件错:  ") + name, reason));
}

CaptureFiles::~CaptureFiles() = default;

bool CaptureFiles::openCaptureFile()
{
    const QString name = prompts().openFile(&window_, QStringLiteral("调入波形文件"), CaptureFileFilter, QString());
    if (name.isEmpty())
        return false;
    QString why;
    // True is returned even when the load fails, because a failed load also changes the capture.
    if (!LoadLAFile(capture_, name, &why))
        prompts().message(MsgKind::Error, LAReadErrorText(name) + QStringLiteral("\n") + why);
    return true;
}

void CaptureFiles::saveCaptureFile()
{
    const QString name = askSaveName(QStringLiteral("保存波形文件"), CaptureFileFilter);
    if (name.isEmpty())
        return;
    QString reason;
    if (!SaveLAFile(capture_, name, &reason))
        prompts().message(MsgKind::Error, SaveFailureText(QStringLiteral("写文件错:  ") + name, reason));
}

void CaptureFiles::openWaveIntoGroup(int group)
{
    const QString name = prompts().openFile(&window_, QStringLiteral("打开VCD/sigrok文件"),
                                            QStringLiteral("VCD或sigrok会话|*.vcd;*.sr|*.*|*.*"), QString());
    if (!name.isEmpty())
        readWaveIntoGroup(group, name);
}

void CaptureFiles::readWaveIntoGroup(int group, const QString& name)
{
    // The job and the progress dialog are made on first use and then kept; the callbacks set here
    // capture this and serve every later read.
    if (!job_) {
        job_ = std::make_unique<WaveOpenJob>(window_);
        // The dialog is parented to the window, so Qt deletes it with the window.
        progress_ = new QProgressDialog(&window_);
        progress_->setCancelButtonText(QStringLiteral("取消"));
        progress_->setRange(0, 100);
        // With auto reset and auto close off, the dialog stays until waveRead resets it, across
        // both rounds of a read.
        progress_->setAutoReset(false);
        progress_->setAutoClose(false);
        // Shown only for a read that takes a while; the window stays usable meanwhile.
        progress_->setMinimumDuration(400);
        progress_->setWindowModality(Qt::NonModal);
        progress_->reset();
        // Cancel is passed to the job; waveRead then ignores the cancelled result.
        QObject::connect(progress_, &QProgressDialog::canceled, progress_, [this] { job_->cancel(); });
        job_->progress = [this](int percent) { progress_->setValue(percent); };
        job_->finished = [this](WaveOpenResult result) { waveRead(std::move(result)); };
    }
    progress_->setLabelText(QStringLiteral("读取 ") + QFileInfo(name).fileName());
    // Progress restarts from 0 for each file.
    progress_->setValue(0);
    // First what the file offers, for the open dialog; the samples once it has been answered.
    job_->survey(name, group);
}

bool CaptureFiles::reading() const { return job_ && job_->running(); }

void CaptureFiles::waveRead(WaveOpenResult result)
{
    // The progress line is reset on every outcome: cancelled, failed, surveyed or read.
    progress_->reset();
    if (result.cancelled)
        return;
    if (!result.ok) {
        prompts().message(MsgKind::Error, WaveOpenFailureText(result.path, result.why));
        return;
    }
    // A surveyed result is only the first round, so the capture is not changed yet.
    if (result.surveyed) {
        chooseAndRead(std::move(result));
        return;
    }
    // What this loses was said in the dialog, before opening.
    PutWaveIntoGroup(capture_, result.group, result.wave, result.periodNs, result.path);
    if (captureChanged)
        captureChanged();
}

void CaptureFiles::chooseAndRead(WaveOpenResult surveyed)
{
    // The choices are built from the survey, the requested group, group 0's period from
    // CapturePeriodNs and the capture's current sample count.
    WaveOpenChoices choices(std::move(surveyed.survey), surveyed.group, CapturePeriodNs(capture_, 0),
                            SampleCount(capture_));
    const QString names[2] = {GroupName(capture_, 0), GroupName(capture_, 1)};
    WaveOpenDialog dialog(choices, QFileInfo(surveyed.path).fileName(), names, &window_);
    // Cancelling the dialog, or an answer that canOpen rejects, ends the read with the capture
    // untouched.
    if (prompts().execModal(dialog) != QDialog::Accepted || !choices.canOpen())
        return;
    progress_->setValue(0);
    // The second round passes the chosen group, period and signals, and the capture's current
    // sample count.
    job_->start(surveyed.path, choices.group(), choices.periodNs(), SampleCount(capture_), choices.chosenWaveSignals());
}
