#include "ParameterEditor.h"

#include "shell/MainWindow.h"

namespace mirovex {

ParameterEditor::ParameterEditor(frmMain &window, AppServices &services)
    : QObject(&window), m_window(window), m_services(services)
{
}

void ParameterEditor::Edit12Enter(TPBNumEdit *) {}
void ParameterEditor::Edit12Change(TPBNumEdit *) {}
void ParameterEditor::Edit12KeyDown(TPBNumEdit *, int) {}
void ParameterEditor::Edit8aKeyDown(TPBNumEdit *, int) {}
void ParameterEditor::Edit9KeyDown(TPBNumEdit *, int) {}
void ParameterEditor::Edit10KeyDown(TPBNumEdit *, int) {}
void ParameterEditor::Edit11KeyDown(TPBNumEdit *, int) {}
void ParameterEditor::Edit13KeyDown(TPBNumEdit *, int) {}
void ParameterEditor::Edit12Exit(TPBNumEdit *) {}
void ParameterEditor::Edit8aExit(TPBNumEdit *) {}
void ParameterEditor::Edit9Exit(TPBNumEdit *) {}
void ParameterEditor::Edit10Exit(TPBNumEdit *) {}
void ParameterEditor::Edit11Exit(TPBNumEdit *) {}
void ParameterEditor::Edit13Exit(TPBNumEdit *) {}

} // namespace mirovex
