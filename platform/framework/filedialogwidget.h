// The Qt dialog behind CFileDialog.
#pragma once

#include <QFileDialog>
#include <QFileIconProvider>

namespace framework {

// Types and icons from names and kinds alone. Qt's own provider tells a file's type from its
// contents, which means reading every file of the folder shown: a special file such as
// /proc/kmsg blocks that read, and the dialog with it.
class NameOnlyIconProvider : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;
};

// Qt's own widget dialog (the same everywhere), listing folders through the provider above. The
// provider is a base, so it outlives the dialog's model.
class FileDialogWidget : private NameOnlyIconProvider, public QFileDialog {
public:
    FileDialogWidget(QWidget* pParent, const QString& strTitle, bool bOpen);
};

} // namespace framework
