<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Exception</name>
    <message>
        <source>Cannot Create System Shell Notification Icon</source>
        <translation>Das Symbol im Infobereich kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>Unable to write to %1</source>
        <translation>In %1 kann nicht geschrieben werden</translation>
    </message>
    <message>
        <source>Dormix cannot find the folder it was started from, where it keeps its alarms (Dormis.ini) and settings (Dormix.ini). Start it from a folder whose full path is shorter than the system allows</source>
        <translation>Dormix findet den Ordner nicht, aus dem es gestartet wurde und in dem es seine Weckzeiten (Dormis.ini) und Einstellungen (Dormix.ini) aufbewahrt. Starten Sie es aus einem Ordner, dessen vollständiger Pfad kürzer ist, als das System erlaubt</translation>
    </message>
</context>
<context>
    <name>TAlarmOptions</name>
    <message>
        <source>AlarmOptions</source>
        <translation>Weckzeit-Optionen</translation>
    </message>
    <message>
        <source>Alarm</source>
        <translation>Weckzeit</translation>
    </message>
    <message>
        <source>&amp;Description</source>
        <translation>&amp;Beschreibung</translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation>Aktiv</translation>
    </message>
    <message>
        <source>&amp;Time</source>
        <translation>&amp;Uhrzeit</translation>
    </message>
    <message>
        <source>Time of Day that the alarm will occur</source>
        <translation>Uhrzeit, zu der die Weckzeit eintritt</translation>
    </message>
    <message>
        <source>Days</source>
        <translation>Tage</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>Sonntag</translation>
    </message>
    <message>
        <source>Monday</source>
        <translation>Montag</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>Dienstag</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>Mittwoch</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>Donnerstag</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>Freitag</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>Samstag</translation>
    </message>
    <message>
        <source>Audio File</source>
        <translation>Klangdatei</translation>
    </message>
    <message>
        <source>Find a new file</source>
        <translation>Eine neue Datei suchen</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Durchsuchen</translation>
    </message>
    <message>
        <source>Test</source>
        <translation>Testen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Select Sound File</source>
        <translation>Klangdatei wählen</translation>
    </message>
    <message>
        <source>Wave Files (*.wav)</source>
        <translation>Wave-Dateien (*.wav)</translation>
    </message>
    <message>
        <source>All Files (*.*)</source>
        <translation>Alle Dateien (*.*)</translation>
    </message>
</context>
<context>
    <name>TApplication</name>
    <message>
        <source>Dormix - The Alarm Scheduler</source>
        <translation>Dormix - Der Weckzeitplaner</translation>
    </message>
</context>
<context>
    <name>TDormixOptions</name>
    <message>
        <source>Dormix Options</source>
        <translation>Dormix-Optionen</translation>
    </message>
    <message>
        <source>Output &amp;Device Number</source>
        <translation>Nummer des Ausgabe&amp;geräts</translation>
    </message>
    <message>
        <source>If you have only one sound output device (sound card) then you will have only one available device.</source>
        <translation>Wenn Sie nur ein Tonausgabegerät (Soundkarte) haben, steht Ihnen nur ein Gerät zur Verfügung.</translation>
    </message>
    <message>
        <source>Mixer Over-ride</source>
        <translation>Mixer übersteuern</translation>
    </message>
    <message>
        <source>Over-ride the mixer wave out channel volume for alarm playback.</source>
        <translation>Die Lautstärke des Wave-Ausgangs im Mixer für die Wiedergabe der Weckzeit übersteuern.</translation>
    </message>
    <message>
        <source>Not the system output volume (from the taskbar).</source>
        <translation>Nicht die Systemlautstärke (aus der Taskleiste).</translation>
    </message>
    <message>
        <source>Mixer &amp;Wave-Out Volume</source>
        <translation>&amp;Wave-Ausgangs-Lautstärke</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>%1 (default output)</source>
        <translation>%1 (Standardausgabe)</translation>
    </message>
    <message>
        <source>Device %1</source>
        <translation>Gerät %1</translation>
    </message>
    <message>
        <source>Device %1 will be put back to its own volume when it returns</source>
        <translation>Gerät %1 erhält seine eigene Lautstärke zurück, sobald es wieder da ist</translation>
    </message>
    <message>
        <source>Forget</source>
        <translation>Vergessen</translation>
    </message>
    <message>
        <source>Forget device %1</source>
        <translation>Gerät %1 vergessen</translation>
    </message>
    <message>
        <source>Ringing</source>
        <translation>Klingeln</translation>
    </message>
    <message>
        <source>&amp;Repeat the sound until stopped</source>
        <translation>Ton wieder&amp;holen, bis er beendet wird</translation>
    </message>
    <message>
        <source>for at &amp;most %1 minutes</source>
        <translation>für &amp;bis zu %1 Minuten</translation>
    </message>
    <message>
        <source>&amp;Snooze for %1 minutes</source>
        <translation>&amp;Schlummern für %1 Minuten</translation>
    </message>
    <message>
        <source>Start &amp;quietly and grow louder over %1 seconds</source>
        <translation>&amp;Leise beginnen und über %1 Sekunden lauter werden</translation>
    </message>
    <message>
        <source>Ring an alarm that is &amp;late by at most %1 minutes; tell of one that is later as missed</source>
        <translation>Eine Weckzeit, die höchstens %1 Minuten &amp;verspätet ist, noch klingeln lassen; eine spätere als verpasst melden</translation>
    </message>
    <message>
        <source>Wakes the computer from sleep: yes</source>
        <translation>Weckt den Computer aus dem Ruhezustand: ja</translation>
    </message>
    <message>
        <source>Wakes the computer from sleep: no (the system does not allow it)</source>
        <translation>Weckt den Computer aus dem Ruhezustand: nein (das System erlaubt es nicht)</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>Dormix</source>
        <translation>Dormix</translation>
    </message>
    <message>
        <source>Dormix by Tarnby.</source>
        <translation>Dormix von Tarnby.</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Optionen</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Alarms</source>
        <translation>Weckzeiten</translation>
    </message>
    <message>
        <source>Right-click for options, Double Click to edit an alarm</source>
        <translation>Rechtsklick für Optionen, Doppelklick zum Bearbeiten einer Weckzeit</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>Aktivieren</translation>
    </message>
    <message>
        <source>Duplicate</source>
        <translation>Duplizieren</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Insert</source>
        <translation>Einfügen</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Wiederherstellen</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Disable</source>
        <translation>Deaktivieren</translation>
    </message>
    <message>
        <source>Delete %1 Alarm?</source>
        <translation>Weckzeit %1 löschen?</translation>
    </message>
    <message>
        <source>Are you sure you want to permanently and irrevocably delete %1?</source>
        <translation>Möchten Sie %1 wirklich endgültig und unwiderruflich löschen?</translation>
    </message>
    <message>
        <source>The alarm list is full: Dormix holds at most %1 alarms.</source>
        <translation>Die Weckzeitliste ist voll: Dormix fasst höchstens %1 Weckzeiten.</translation>
    </message>
    <message>
        <source>%1 Version %2</source>
        <translation>%1 Version %2</translation>
    </message>
    <message>
        <source>Sound file not found: %1</source>
        <translation type="vanished">Klangdatei nicht gefunden: %1</translation>
    </message>
    <message>
        <source>Sound file cannot be played: %1</source>
        <translation type="vanished">Klangdatei kann nicht abgespielt werden: %1</translation>
    </message>
    <message>
        <source>No sound output</source>
        <translation type="vanished">Keine Tonausgabe</translation>
    </message>
    <message>
        <source>Stop Alarm</source>
        <translation>Weckzeit beenden</translation>
    </message>
    <message>
        <source>Snooze 10 Minutes</source>
        <translation type="vanished">10 Minuten schlummern</translation>
    </message>
    <message>
        <source>Cancel Snooze</source>
        <translation>Schlummern abbrechen</translation>
    </message>
    <message>
        <source>Sound module missing: %1</source>
        <translation type="vanished">Klangmodul fehlt: %1</translation>
    </message>
    <message>
        <source>Sound module belongs to another version: %1</source>
        <translation type="vanished">Klangmodul gehört zu einer anderen Version: %1</translation>
    </message>
    <message>
        <source>Snoozed: %1 at %2</source>
        <translation type="vanished">Schlummert: %1 um %2</translation>
    </message>
    <message>
        <source>Snooze 1 Minute</source>
        <translation>1 Minute schlummern</translation>
    </message>
    <message>
        <source>Snooze %1 Minutes</source>
        <translation>%1 Minuten schlummern</translation>
    </message>
</context>
<context>
    <name>TNotifications</name>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Snooze</source>
        <translation>Schlummern</translation>
    </message>
    <message>
        <source>Alarm</source>
        <translation>Weckzeit</translation>
    </message>
    <message>
        <source>Dismiss</source>
        <translation>Verwerfen</translation>
    </message>
    <message>
        <source>Missed alarm</source>
        <translation>Verpasste Weckzeit</translation>
    </message>
</context>
<context>
    <name>TfAbout</name>
    <message>
        <source>About</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>Über %1</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
</context>
<context>
    <name>dormix::MissedAlarms</name>
    <message>
        <source>Missed: %1 %2</source>
        <translation>Verpasst: %1 %2</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>und %1 weitere</translation>
    </message>
</context>
<context>
    <name>dormix::RingingController</name>
    <message>
        <source>Sound file not found: %1</source>
        <translation>Klangdatei nicht gefunden: %1</translation>
    </message>
    <message>
        <source>Sound file cannot be played: %1</source>
        <translation>Klangdatei kann nicht abgespielt werden: %1</translation>
    </message>
    <message>
        <source>No sound output</source>
        <translation>Keine Tonausgabe</translation>
    </message>
    <message>
        <source>Snoozed: %1 at %2</source>
        <translation>Schlummert: %1 um %2</translation>
    </message>
</context>
<context>
    <name>dormix::THelpBrowser</name>
    <message>
        <source>&lt;p&gt;There is no help topic %1 in this help file.&lt;/p&gt;</source>
        <translation>&lt;p&gt;Diese Hilfedatei hat kein Hilfethema %1.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>&lt;p&gt;Only the topics of this help file are shown here.&lt;/p&gt;</source>
        <translation>&lt;p&gt;Hier werden nur die Themen dieser Hilfedatei gezeigt.&lt;/p&gt;</translation>
    </message>
</context>
<context>
    <name>dormix::THelpFile</name>
    <message>
        <source>it is not a regular file</source>
        <translation>sie ist keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>it is larger than %1 bytes</source>
        <translation>sie ist größer als %1 Bytes</translation>
    </message>
    <message>
        <source>line %1: %2</source>
        <translation>Zeile %1: %2</translation>
    </message>
    <message>
        <source>unknown directive &quot;%1&quot;</source>
        <translation>unbekannte Anweisung „%1“</translation>
    </message>
    <message>
        <source>bad topic number &quot;%1&quot;</source>
        <translation>ungültige Themennummer „%1“</translation>
    </message>
    <message>
        <source>topic %1 has no title</source>
        <translation>Thema %1 hat keinen Titel</translation>
    </message>
    <message>
        <source>topic %1 appears twice</source>
        <translation>Thema %1 kommt zweimal vor</translation>
    </message>
    <message>
        <source>the file is not UTF-8 text</source>
        <translation>die Datei ist kein UTF-8-Text</translation>
    </message>
</context>
<context>
    <name>dormix::THelpViewer</name>
    <message>
        <source>Dormix Help</source>
        <translation>Dormix-Hilfe</translation>
    </message>
    <message>
        <source>The help file &quot;%1&quot; cannot be read: %2.</source>
        <translation>Die Hilfedatei „%1“ kann nicht gelesen werden: %2.</translation>
    </message>
    <message>
        <source>The help file &quot;%1&quot; has no topic for help context %2.</source>
        <translation>Die Hilfedatei „%1“ hat kein Thema für den Hilfekontext %2.</translation>
    </message>
    <message>
        <source>&amp;Contents</source>
        <translation>&amp;Inhalt</translation>
    </message>
    <message>
        <source>&amp;Back</source>
        <translation>&amp;Zurück</translation>
    </message>
    <message>
        <source>&amp;Forward</source>
        <translation>&amp;Vorwärts</translation>
    </message>
</context>
</TS>
