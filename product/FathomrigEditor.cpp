#include "FathomrigEditor.h"
#include "FathomrigCtrlPanel.h"

FathomrigEditor::FathomrigEditor (cmn::PluginProcessor& p)
    : cmn::PluginEditor (p)
{
    setResizable (true, true);
    setSize (1024, 600);
}

FathomrigEditor::~FathomrigEditor() = default;

cmn::PluginControlPanel* FathomrigEditor::createControlPanel() { return new FathomrigCtrlPanel (*this); }
