// SPDX-License-Identifier: GPL-3.0-or-later
// The passphrase generator behind the button beside the password box.
#include "app/FormMain.h"

#include "app/PassphraseForm.h"

#include <QLineEdit>

namespace zelmarin {

void TFormMain::GeneratePwdBtnClick()
{
    TPassphraseForm form(this);
    const QString chosen = form.choose();
    if (chosen.isEmpty())
        return;
    // setText, not a confirmed state: the text change marks the password as new, so a command
    // asks for it once more when confirmation is on, exactly as for a typed one.
    EPassWord->setText(chosen);
    EPassWord->setFocus();
}

} // namespace zelmarin
