// The four Visual Basic 6 files hostgen writes. Lines end in LF here; they are
// written with CR LF.
#include "cHostGen.h"

namespace hostgen {

// Standard module that declares the vxHID.dll entry points and routes the library's window
// messages to the main form. ConnectToHID stores the window handle, connects, then installs
// WinProc through SetWindowLong, keeping the old procedure in FPrevWinProc. DisconnectFromHID puts
// that old procedure back, so the two calls belong in pairs on the same window.
const char *THostTemplates::InterfaceModule() {
    // WinProc acts only on WM_HID_EVENT, which is WM_APP (32768) plus 200. It picks the form
    // procedure by wParam (1 plugged, 2 unplugged, 3 changed, 4 read) and passes lParam as the
    // handle argument. Every message, handled or not, then goes on to the previous procedure, so
    // the form keeps its normal behaviour. The module name HIDDLLInterface must match the project
    // file's Module line and the workspace file.
    return R"VB(Attribute VB_Name = "HIDDLLInterface"
' ---------------------------------------------------------------------------
' Interface to the HID library vxHID.dll.
'
' You should not normally need to change this module. Its window procedure
' receives the library's notifications and calls the event procedures of the
' main form: OnPlugged, OnUnplugged, OnChanged and OnRead.
' ---------------------------------------------------------------------------
Option Explicit

Public Declare Function hidConnect Lib "vxHID.dll" Alias "Connect" (ByVal pHostWin As Long) As Boolean
Public Declare Function hidDisconnect Lib "vxHID.dll" Alias "Disconnect" () As Boolean
Public Declare Function hidGetItem Lib "vxHID.dll" Alias "GetItem" (ByVal pIndex As Long) As Long
Public Declare Function hidGetItemCount Lib "vxHID.dll" Alias "GetItemCount" () As Long
Public Declare Function hidRead Lib "vxHID.dll" Alias "Read" (ByVal pHandle As Long, ByRef pData As Byte) As Boolean
Public Declare Function hidWrite Lib "vxHID.dll" Alias "Write" (ByVal pHandle As Long, ByRef pData As Byte) As Boolean
Public Declare Function hidReadEx Lib "vxHID.dll" Alias "ReadEx" (ByVal pVendorID As Long, ByVal pProductID As Long, ByRef pData As Byte) As Boolean
Public Declare Function hidWriteEx Lib "vxHID.dll" Alias "WriteEx" (ByVal pVendorID As Long, ByVal pProductID As Long, ByRef pData As Byte) As Boolean
Public Declare Function hidGetHandle Lib "vxHID.dll" Alias "GetHandle" (ByVal pVendoID As Long, ByVal pProductID As Long) As Long
Public Declare Function hidGetVendorID Lib "vxHID.dll" Alias "GetVendorID" (ByVal pHandle As Long) As Long
Public Declare Function hidGetProductID Lib "vxHID.dll" Alias "GetProductID" (ByVal pHandle As Long) As Long
Public Declare Function hidGetVersion Lib "vxHID.dll" Alias "GetVersion" (ByVal pHandle As Long) As Long
Public Declare Function hidGetVendorName Lib "vxHID.dll" Alias "GetVendorName" (ByVal pHandle As Long, ByVal pText As String, ByVal pLen As Long) As Long
Public Declare Function hidGetProductName Lib "vxHID.dll" Alias "GetProductName" (ByVal pHandle As Long, ByVal pText As String, ByVal pLen As Long) As Long
Public Declare Function hidGetSerialNumber Lib "vxHID.dll" Alias "GetSerialNumber" (ByVal pHandle As Long, ByVal pText As String, ByVal pLen As Long) As Long
Public Declare Function hidGetInputReportLength Lib "vxHID.dll" Alias "GetInputReportLength" (ByVal pHandle As Long) As Long
Public Declare Function hidGetOutputReportLength Lib "vxHID.dll" Alias "GetOutputReportLength" (ByVal pHandle As Long) As Long
Public Declare Sub hidSetReadNotify Lib "vxHID.dll" Alias "SetReadNotify" (ByVal pHandle As Long, ByVal pValue As Boolean)
Public Declare Function hidIsReadNotifyEnabled Lib "vxHID.dll" Alias "IsReadNotifyEnabled" (ByVal pHandle As Long) As Boolean
Public Declare Function hidIsAvailable Lib "vxHID.dll" Alias "IsAvailable" (ByVal pVendorID As Long, ByVal pProductID As Long) As Boolean

Private Declare Function CallWindowProc Lib "user32" Alias "CallWindowProcA" (ByVal lpPrevWndFunc As Long, ByVal hWnd As Long, ByVal Msg As Long, ByVal wParam As Long, ByVal lParam As Long) As Long
Private Declare Function SetWindowLong Lib "user32" Alias "SetWindowLongA" (ByVal hWnd As Long, ByVal nIndex As Long, ByVal dwNewLong As Long) As Long

Private Const WM_APP = 32768
Private Const GWL_WNDPROC = -4
Private Const WM_HID_EVENT = WM_APP + 200
Private Const NOTIFY_PLUGGED = 1
Private Const NOTIFY_UNPLUGGED = 2
Private Const NOTIFY_CHANGED = 3
Private Const NOTIFY_READ = 4

Private FPrevWinProc As Long
Private FWinHandle As Long

' Connects to the HID library and hooks the host window so that the library's
' notifications reach the main form.
Public Function ConnectToHID(ByVal pHostWin As Long) As Boolean
   FWinHandle = pHostWin
   ConnectToHID = hidConnect(pHostWin)
   FPrevWinProc = SetWindowLong(pHostWin, GWL_WNDPROC, AddressOf WinProc)
End Function

' Disconnects from the HID library and restores the window procedure.
Public Function DisconnectFromHID() As Boolean
   DisconnectFromHID = hidDisconnect
   SetWindowLong FWinHandle, GWL_WNDPROC, FPrevWinProc
End Function

Public Function WinProc(ByVal pHWnd As Long, ByVal pMsg As Long, ByVal wParam As Long, ByVal lParam As Long) As Long
   If pMsg = WM_HID_EVENT Then
      Select Case wParam
         Case NOTIFY_PLUGGED
            MainForm.OnPlugged lParam
         Case NOTIFY_UNPLUGGED
            MainForm.OnUnplugged lParam
         Case NOTIFY_CHANGED
            MainForm.OnChanged
         Case NOTIFY_READ
            MainForm.OnRead lParam
      End Select
   End If
   WinProc = CallWindowProc(FPrevWinProc, pHWnd, pMsg, wParam, lParam)
End Function
)VB";
}

// Project file with one placeholder, $PROGRAM_NAME$, which sets the name of the built executable;
// GenerateHostProject fills it with the program name stripped of blanks.
const char *THostTemplates::ProjectFile() {
    // Form= and Module= name the files WriteHostFiles creates, FormMain.frm and
    // vxHIDInterface.bas. Startup and IconForm name MainForm as the form file declares it, so a
    // name changed in one place must be changed in the others too.
    return R"VB(Type=Exe
Reference=*\G{00020430-0000-0000-C000-000000000046}#2.0#0#..\..\..\..\..\WINDOWS\system32\stdole2.tlb#OLE Automation
Form=FormMain.frm
Module=HIDDLLInterface; vxHIDInterface.bas
IconForm="MainForm"
Startup="MainForm"
HelpFile=""
Title="ProjectHID"
ExeName32="$PROGRAM_NAME$.exe"
Command32=""
Name="Project1"
HelpContextID="0"
CompatibleMode="0"
MajorVer=1
MinorVer=0
RevisionVer=0
AutoIncrementVer=0
ServerSupportFiles=0
VersionCompanyName="Tenbury"
CompilationType=0
OptimizationType=0
FavorPentiumPro(tm)=0
CodeViewDebugInfo=0
NoAliasing=0
BoundsCheck=0
OverflowCheck=0
FlPointCheck=0
FDIVCheck=0
UnroundedFP=0
StartMode=0
Unattended=0
Retained=0
ThreadPerObject=0
MaxNumberOfThreads=1

[MS Transaction Server]
AutoRefresh=1
)VB";
}

// Workspace file, written beside the project as <program name>.vbw. It has no placeholders and
// lists the form and the module under the same names the project file uses.
const char *THostTemplates::WorkspaceFile() {
    return "MainForm = 44, 58, 643, 514, , 22, 29, 621, 485, C\n"
           "HIDDLLInterface = 0, 0, 0, 0, C\n";
}

// Main form with four placeholders, $VENDOR_ID$, $PRODUCT_ID$, $BUFFER_IN_SIZE$ and
// $BUFFER_OUT_SIZE$, each bound once through VisualBasicNumber. The sizes become constants used as
// array bounds, which is why ReadHostSettings refuses values that are not numbers before this text
// is written.
const char *THostTemplates::MainForm() {
    // Each buffer runs from 0 to its size, so a BufferInSize of 64 gives 65 bytes, with element 0
    // for the report ID. Passing BufferIn(0) or BufferOut(0) ByRef hands the library the address
    // of the first byte. Form_Load connects and hooks the window and Form_Unload undoes it.
    // OnChanged looks the device up by its IDs and turns on read notifications, which later arrive
    // as OnRead. OnPlugged and OnUnplugged act only for the configured vendor and product ID.
    return R"VB(VERSION 5.00
Begin VB.Form MainForm 
   BorderStyle     =   3  'Fixed Dialog
   Caption         =   "Quintor Template"
   ClientHeight    =   1485
   ClientLeft      =   45
   ClientTop       =   435
   ClientWidth     =   3930
   LinkTopic       =   "Form1"
   MaxButton       =   0   'False
   MinButton       =   0   'False
   ScaleHeight     =   1485
   ScaleWidth      =   3930
   ShowInTaskbar   =   0   'False
   StartUpPosition =   2  'CenterScreen
End
Attribute VB_Name = "MainForm"
Attribute VB_GlobalNameSpace = False
Attribute VB_Creatable = False
Attribute VB_PredeclaredId = True
Attribute VB_Exposed = False
Option Explicit

' vendor and product ID of the device, report sizes in bytes
Private Const VendorID = $VENDOR_ID$
Private Const ProductID = $PRODUCT_ID$
Private Const BufferInSize = $BUFFER_IN_SIZE$
Private Const BufferOutSize = $BUFFER_OUT_SIZE$

' element 0 of each buffer holds the report ID
Private BufferIn(0 To BufferInSize) As Byte
Private BufferOut(0 To BufferOutSize) As Byte

Private Sub Form_Load()
   ConnectToHID Me.hWnd
End Sub

Private Sub Form_Unload(Cancel As Integer)
   DisconnectFromHID
End Sub

' a HID device has been plugged in
Public Sub OnPlugged(ByVal pHandle As Long)
   If hidGetVendorID(pHandle) = VendorID And hidGetProductID(pHandle) = ProductID Then
      ' ** YOUR CODE HERE **
   End If
End Sub

' a HID device has been unplugged
Public Sub OnUnplugged(ByVal pHandle As Long)
   If hidGetVendorID(pHandle) = VendorID And hidGetProductID(pHandle) = ProductID Then
      ' ** YOUR CODE HERE **
   End If
End Sub

' the set of HID devices has changed: ask for read notifications from ours
Public Sub OnChanged()
   Dim DeviceHandle As Long
   DeviceHandle = hidGetHandle(VendorID, ProductID)
   hidSetReadNotify DeviceHandle, True
End Sub

' data can be read from the device
Public Sub OnRead(ByVal pHandle As Long)
   If hidRead(pHandle, BufferIn(0)) Then
      ' ** YOUR CODE HERE **
      ' the first byte is the report ID, the data starts at BufferIn(1)
   End If
End Sub

' an example of sending a report to the device
Public Sub WriteSomeData()
   BufferOut(0) = 0   ' report ID
   BufferOut(1) = 10  ' the first byte of data
   hidWriteEx VendorID, ProductID, BufferOut(0)
End Sub
)VB";
}

} // namespace hostgen
