#pragma once

#include <QWidget>

class frmTransactions : public QWidget {
    Q_OBJECT
public:
    explicit frmTransactions(QWidget *parent = nullptr);
    // The window's load handler: runs once, when the window is first shown.
    void Form_Load();
};
