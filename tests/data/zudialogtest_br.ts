<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>ZuClipDialog</name>
    <message>
        <source>Apply</source>
        <translation>Aplicar</translation>
    </message>
    <message>
        <source>Clip</source>
        <translation>Corte</translation>
    </message>
    <message>
        <source>Show Advanced Mode</source>
        <translation>Modo avançado</translation>
    </message>
</context>
</TS>
