#pragma once

#include <QWidget>

class frmCustomers : public QWidget {
    Q_OBJECT
public:
    explicit frmCustomers(QWidget *parent = nullptr);
    // The window's load handler: runs once, when the window is first shown.
    void Form_Load();
};
