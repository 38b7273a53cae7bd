#pragma once

#include <QDialog>

/** The program, its version, and the licences of the libraries it loads. */
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget *pParent = nullptr);
};
