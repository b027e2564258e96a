<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>ClipEditExport</name>
    <message>
        <source>about %1 min left</source>
        <translation>faltam cerca de %1 min</translation>
    </message>
    <message>
        <source>%1 s left</source>
        <translation>faltam %1 s</translation>
    </message>
    <message>
        <source>segment %1 of %2</source>
        <translation>segmento %1 de %2</translation>
    </message>
    <message>
        <source>written: %1</source>
        <translation>gravado: %1</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exportar</translation>
    </message>
    <message>
        <source>The segments are joined into one file.</source>
        <translation>Os segmentos são unidos em um arquivo.</translation>
    </message>
    <message>
        <source>Each segment becomes a file of its own.</source>
        <translation>Cada segmento vira um arquivo próprio.</translation>
    </message>
    <message>
        <source>Browse…</source>
        <translation>Procurar…</translation>
    </message>
    <message>
        <source>Export to</source>
        <translation>Exportar para</translation>
    </message>
    <message>
        <source>Folder:</source>
        <translation>Pasta:</translation>
    </message>
    <message>
        <source>Keyframe (lossless, fastest)</source>
        <translation>Quadro-chave (sem perdas, mais rápido)</translation>
    </message>
    <message>
        <source>Exact (every frame, re-encoded)</source>
        <translation>Exato (cada quadro, recodificado)</translation>
    </message>
    <message>
        <source>Smart (exact, re-encodes only at the cuts)</source>
        <translation>Inteligente (exato, recodifica só nos cortes)</translation>
    </message>
    <message>
        <source>Mode:</source>
        <translation>Modo:</translation>
    </message>
    <message>
        <source>Exporting…</source>
        <translation>Exportando…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Writing segment %1 of %2…</source>
        <translation>Gravando o segmento %1 de %2…</translation>
    </message>
    <message>
        <source>Files written:</source>
        <translation>Arquivos gravados:</translation>
    </message>
</context>
<context>
    <name>ClipEditHost</name>
    <message>
        <source>Test pattern</source>
        <translation>Imagem de teste</translation>
    </message>
    <message>
        <source>The player could not be created.</source>
        <translation>Não foi possível criar o reprodutor.</translation>
    </message>
    <message>
        <source>The segment file &quot;%1&quot; cannot be read: %2</source>
        <translation>Não é possível ler o arquivo de segmentos “%1”: %2</translation>
    </message>
    <message>
        <source>The segment file &quot;%1&quot; is not valid: %2</source>
        <translation>O arquivo de segmentos “%1” é inválido: %2</translation>
    </message>
    <message>
        <source>The result cannot be written to &quot;%1&quot;: %2</source>
        <translation>Não é possível gravar o resultado em “%1”: %2</translation>
    </message>
    <message>
        <source>The screenshot cannot be written to &quot;%1&quot;.</source>
        <translation>Não é possível gravar a captura de tela em “%1”.</translation>
    </message>
    <message>
        <source>&amp;Segments</source>
        <translation>&amp;Segmentos</translation>
    </message>
    <message>
        <source>&amp;Import List...</source>
        <translation>&amp;Importar lista...</translation>
    </message>
    <message>
        <source>&amp;Export List...</source>
        <translation>&amp;Exportar lista...</translation>
    </message>
    <message>
        <source>Segment lists (%1)</source>
        <translation>Listas de segmentos (%1)</translation>
    </message>
    <message>
        <source>Import Segment List</source>
        <translation>Importar lista de segmentos</translation>
    </message>
    <message>
        <source>Nothing was imported from &quot;%1&quot;:
%2</source>
        <translation>Nada foi importado de “%1”:
%2</translation>
    </message>
    <message>
        <source>Export Segment List</source>
        <translation>Exportar lista de segmentos</translation>
    </message>
    <message>
        <source>The list cannot be written to &quot;%1&quot;:
%2</source>
        <translation>Não é possível gravar a lista em “%1”:
%2</translation>
    </message>
    <message>
        <source>&quot;%1&quot; has mistakes:
%2

Segments without a mistake: %3. Import them?</source>
        <translation>“%1” tem erros:
%2

Segmentos sem erro: %3. Importá-los?</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Editar</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation>&amp;Desfazer</translation>
    </message>
    <message>
        <source>&amp;Undo %1</source>
        <translation>&amp;Desfazer %1</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>&amp;Refazer</translation>
    </message>
    <message>
        <source>&amp;Redo %1</source>
        <translation>&amp;Refazer %1</translation>
    </message>
    <message>
        <source>--export-mode takes keyframe, exact or smart.</source>
        <translation>--export-mode aceita keyframe, exact ou smart.</translation>
    </message>
    <message>
        <source>Clip editor</source>
        <translation>Editor de clipes</translation>
    </message>
    <message>
        <source>Edits cannot be kept for recovery in &quot;%1&quot;.</source>
        <translation>Não é possível guardar as alterações para recuperação em &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>Snap to &amp;Keyframes</source>
        <translation>Ajustar a &amp;quadros-chave</translation>
    </message>
</context>
<context>
    <name>ZuAccessible</name>
    <message>
        <source>minus %1</source>
        <translation>menos %1</translation>
    </message>
    <message>
        <source>%1 hour</source>
        <translation>%1 hora</translation>
    </message>
    <message>
        <source>%1 hours</source>
        <translation>%1 horas</translation>
    </message>
    <message>
        <source>%1 minute</source>
        <translation>%1 minuto</translation>
    </message>
    <message>
        <source>%1 minutes</source>
        <translation>%1 minutos</translation>
    </message>
    <message>
        <source>%1.%2 seconds</source>
        <translation>%1,%2 segundos</translation>
    </message>
    <message>
        <source>%1 second</source>
        <translation>%1 segundo</translation>
    </message>
    <message>
        <source>%1 seconds</source>
        <translation>%1 segundos</translation>
    </message>
    <message>
        <source>Segment %1, start %2, end %3, duration %4</source>
        <translation>Segmento %1, início %2, fim %3, duração %4</translation>
    </message>
    <message>
        <source>A segment of the output, in list order. Its start and end editors follow.</source>
        <translation>Um segmento da saída, na ordem da lista. Seguem os campos de início e fim.</translation>
    </message>
    <message>
        <source>Segments</source>
        <translation>Segmentos</translation>
    </message>
    <message>
        <source>%1, segment %2</source>
        <translation>%1, segmento %2</translation>
    </message>
    <message>
        <source>hours</source>
        <translation>horas</translation>
    </message>
    <message>
        <source>minutes</source>
        <translation>minutos</translation>
    </message>
    <message>
        <source>seconds</source>
        <translation>segundos</translation>
    </message>
    <message>
        <source>milliseconds</source>
        <translation>milissegundos</translation>
    </message>
    <message>
        <source>Fields: %1.</source>
        <translation>Campos: %1.</translation>
    </message>
    <message>
        <source>Editing the %1.</source>
        <translation>Editando os %1.</translation>
    </message>
    <message>
        <source>Up and Down change the field, Left and Right choose another one.</source>
        <translation>As setas para cima e para baixo mudam o campo, esquerda e direita escolhem outro.</translation>
    </message>
    <message>
        <source>Thumbnail of segment %1</source>
        <translation>Miniatura do segmento %1</translation>
    </message>
    <message>
        <source>The first picture of %1</source>
        <translation>A primeira imagem de %1</translation>
    </message>
    <message>
        <source>Segment start</source>
        <translation>Início do segmento</translation>
    </message>
    <message>
        <source>Segment end</source>
        <translation>Fim do segmento</translation>
    </message>
    <message>
        <source>Where the current segment starts on the timeline</source>
        <translation>Onde o segmento atual começa na linha do tempo</translation>
    </message>
    <message>
        <source>Where the current segment ends on the timeline</source>
        <translation>Onde o segmento atual termina na linha do tempo</translation>
    </message>
    <message>
        <source>Timeline</source>
        <translation>Linha do tempo</translation>
    </message>
    <message>
        <source>Span of the segment</source>
        <translation>Extensão do segmento</translation>
    </message>
    <message>
        <source>from %1 to %2</source>
        <translation>de %1 a %2</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 de %2</translation>
    </message>
    <message>
        <source>Where the segment lies in the source</source>
        <translation>Onde o segmento fica na origem</translation>
    </message>
    <message>
        <source>Up and Down choose a segment.</source>
        <translation>As setas para cima e para baixo escolhem um segmento.</translation>
    </message>
    <message>
        <source>The playback position. Left and Right move it by a second, Page Up and Page Down by ten, Home and End go to the ends.</source>
        <translation>A posição de reprodução. Esquerda e Direita a movem um segundo, Page Up e Page Down dez, Home e End vão para as extremidades.</translation>
    </message>
</context>
<context>
    <name>ZuClipDialog</name>
    <message>
        <source>Start:</source>
        <translation>Início:</translation>
    </message>
    <message>
        <source>End:</source>
        <translation>Fim:</translation>
    </message>
    <message>
        <source>New Clip</source>
        <translation>Novo clipe</translation>
    </message>
    <message>
        <source>Delete Clip</source>
        <translation>Excluir clipe</translation>
    </message>
    <message>
        <source>Move Up</source>
        <translation>Mover para cima</translation>
    </message>
    <message>
        <source>Move Down</source>
        <translation>Mover para baixo</translation>
    </message>
    <message>
        <source>Output segments as a whole one</source>
        <translation>Unir os segmentos em um único arquivo</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Aplicar</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fechar</translation>
    </message>
    <message>
        <source>The task has already begun. Applying changes will stop the conversion. Do you want to continue?</source>
        <translation>A tarefa já foi iniciada. Aplicar as alterações interromperá a conversão. Deseja continuar?</translation>
    </message>
    <message>
        <source>Clip</source>
        <translation>Clipe</translation>
    </message>
    <message>
        <source>Do you want to save the changes?</source>
        <translation>Deseja salvar as alterações?</translation>
    </message>
    <message>
        <source>The system detected that the item is being edited in other location. Do you want to reload?</source>
        <translation>O sistema detectou que o item está sendo editado em outro local. Deseja recarregá-lo?</translation>
    </message>
    <message>
        <source>Show Basic Mode</source>
        <translation>Mudar para o modo básico</translation>
    </message>
    <message>
        <source>Show Advanced Mode</source>
        <translation>Mudar para o modo avançado</translation>
    </message>
    <message>
        <source>%1 segments (Total)</source>
        <translation>%1 segmentos (total)</translation>
    </message>
    <message>
        <source>Clip(s)</source>
        <translation>clipe(s)</translation>
    </message>
    <message>
        <source>Total Duration</source>
        <translation>Duração total</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Duração</translation>
    </message>
    <message>
        <source>Start of the source</source>
        <translation>Início da fonte</translation>
    </message>
    <message>
        <source>End of the source</source>
        <translation>Fim da fonte</translation>
    </message>
    <message>
        <source>One second back</source>
        <translation>Um segundo para trás</translation>
    </message>
    <message>
        <source>One second on</source>
        <translation>Um segundo para a frente</translation>
    </message>
    <message>
        <source>Advanced Mode</source>
        <translation>Modo avançado</translation>
    </message>
    <message>
        <source>Joins the segments into one output file instead of one file each</source>
        <translation>Junta os segmentos em um único arquivo de saída em vez de um arquivo para cada</translation>
    </message>
    <message>
        <source>Hands the segments to the application</source>
        <translation>Entrega os segmentos ao aplicativo</translation>
    </message>
    <message>
        <source>Closes the clip editor</source>
        <translation>Fecha o editor de cortes</translation>
    </message>
    <message>
        <source>Length of the output</source>
        <translation>Duração da saída</translation>
    </message>
    <message>
        <source>Segments (%1: to the timeline and back)</source>
        <translation>Segmentos (%1: para a linha do tempo e de volta)</translation>
    </message>
    <message>
        <source>Up and Down choose a segment; %1 moves to the timeline and back.</source>
        <translation>As setas para cima e para baixo escolhem um segmento; %1 vai para a linha do tempo e volta.</translation>
    </message>
    <message>
        <source>The playback position. %1 and %2 step a frame, %3 and %4 a second, %5 and %6 ten seconds, %7 and %8 go to the start and end of the source; %9 moves to the list and back.</source>
        <translation>A posição de reprodução. %1 e %2 recuam e avançam um quadro, %3 e %4 um segundo, %5 e %6 dez segundos, %7 e %8 vão para o início e o fim da fonte; %9 vai para a lista e volta.</translation>
    </message>
    <message>
        <source>Set Start Point</source>
        <translation>Definir ponto inicial</translation>
    </message>
    <message>
        <source>Set End Point</source>
        <translation>Definir ponto final</translation>
    </message>
    <message>
        <source>Output as a Whole</source>
        <translation>Exportar como um todo</translation>
    </message>
    <message>
        <source>Output Separately</source>
        <translation>Exportar separadamente</translation>
    </message>
    <message>
        <source>Add Segment</source>
        <translation>Adicionar segmento</translation>
    </message>
    <message>
        <source>Delete Segment</source>
        <translation>Excluir segmento</translation>
    </message>
    <message>
        <source>Split Segment</source>
        <translation>Dividir segmento</translation>
    </message>
    <message>
        <source>Reorder Segments</source>
        <translation>Reordenar segmentos</translation>
    </message>
    <message>
        <source>Change Start</source>
        <translation>Alterar início</translation>
    </message>
    <message>
        <source>Change End</source>
        <translation>Alterar fim</translation>
    </message>
    <message>
        <source>Move Start</source>
        <translation>Mover início</translation>
    </message>
    <message>
        <source>Move End</source>
        <translation>Mover fim</translation>
    </message>
    <message>
        <source>The end was set to %1, where the source ends.</source>
        <translation>O fim foi definido como %1, onde a origem termina.</translation>
    </message>
    <message>
        <source>The end was set to %1: a segment lasts at least %2 s.</source>
        <translation>O fim foi definido como %1: um segmento dura pelo menos %2 s.</translation>
    </message>
    <message>
        <source>The start was set to %1: a segment lasts at least %2 s.</source>
        <translation>O início foi definido como %1: um segmento dura pelo menos %2 s.</translation>
    </message>
    <message>
        <source>There are %1 segments, but basic mode applies only the current one. Keep all of them?</source>
        <translation>Há %1 segmentos, mas o modo básico aplica apenas o atual. Manter todos?</translation>
    </message>
    <message>
        <source>Keeping all of them shows the list in advanced mode.</source>
        <translation>Ao manter todos, a lista é exibida no modo avançado.</translation>
    </message>
    <message>
        <source>Keep All</source>
        <translation>Manter todos</translation>
    </message>
    <message>
        <source>Only the Current One</source>
        <translation>Apenas o atual</translation>
    </message>
    <message>
        <source>Edits to this item were not applied when the program last ended. Do you want to restore them?</source>
        <translation>Alterações neste item não foram aplicadas quando o programa foi encerrado pela última vez. Deseja restaurá-las?</translation>
    </message>
    <message>
        <source>The end stays at %1: the start lies less than %2 s before the end of the source.</source>
        <translation>O fim permanece em %1: o início está a menos de %2 s do fim da origem.</translation>
    </message>
</context>
<context>
    <name>ZuClipKeys</name>
    <message>
        <source>Ctrl</source>
        <translation>Ctrl</translation>
    </message>
    <message>
        <source>Alt</source>
        <translation>Alt</translation>
    </message>
    <message>
        <source>Shift</source>
        <translation>Shift</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Esquerda</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Direita</translation>
    </message>
    <message>
        <source>Up</source>
        <translation>Cima</translation>
    </message>
    <message>
        <source>Down</source>
        <translation>Baixo</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>End</source>
        <translation>End</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Space</source>
        <translation>Espaço</translation>
    </message>
    <message>
        <source>Comma</source>
        <translation>Vírgula</translation>
    </message>
    <message>
        <source>Period</source>
        <translation>Ponto</translation>
    </message>
    <message>
        <source>Page Up</source>
        <translation>Page Up</translation>
    </message>
    <message>
        <source>Page Down</source>
        <translation>Page Down</translation>
    </message>
</context>
<context>
    <name>ZuClipSegmentWidget</name>
    <message>
        <source>Start:</source>
        <translation>Início:</translation>
    </message>
    <message>
        <source>End:</source>
        <translation>Fim:</translation>
    </message>
    <message>
        <source>Segment</source>
        <translation>Segmento</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Duração</translation>
    </message>
    <message>
        <source>overlaps %1</source>
        <translation>sobrepõe %1</translation>
    </message>
    <message>
        <source>This segment covers part of the source that another segment covers too: that part will be in the output more than once.</source>
        <translation>Este segmento cobre uma parte da origem que outro segmento também cobre: essa parte aparecerá mais de uma vez na saída.</translation>
    </message>
    <message>
        <source>not on a keyframe</source>
        <translation>fora de um quadro-chave</translation>
    </message>
    <message>
        <source>The segment does not start on a keyframe: it cannot be cut there without encoding it again.</source>
        <translation>O segmento não começa em um quadro-chave: ele não pode ser cortado ali sem ser codificado novamente.</translation>
    </message>
</context>
<context>
    <name>ZuExportJob</name>
    <message>
        <source>Segment %1 holds no picture or sound to write.</source>
        <translation>O segmento %1 não tem imagem nem som para gravar.</translation>
    </message>
    <message>
        <source>No source was given.</source>
        <translation>Nenhuma origem foi informada.</translation>
    </message>
    <message>
        <source>The source &quot;%1&quot; does not exist.</source>
        <translation>A origem “%1” não existe.</translation>
    </message>
    <message>
        <source>The source &quot;%1&quot; cannot be opened: %2</source>
        <translation>A origem “%1” não pode ser aberta: %2</translation>
    </message>
    <message>
        <source>The source &quot;%1&quot; holds neither pictures nor sound.</source>
        <translation>A origem “%1” não tem imagem nem som.</translation>
    </message>
    <message>
        <source>There are no segments to export.</source>
        <translation>Não há segmentos para exportar.</translation>
    </message>
    <message>
        <source>Segment %1 ends at %2, not after its start at %3.</source>
        <translation>O segmento %1 termina em %2, não depois do seu início em %3.</translation>
    </message>
    <message>
        <source>Segment %1 (%2 to %3) lies outside the source, which is %4 long.</source>
        <translation>O segmento %1 (%2 a %3) fica fora da origem, que tem %4 de duração.</translation>
    </message>
    <message>
        <source>The output folder &quot;%1&quot; does not exist.</source>
        <translation>A pasta de destino “%1” não existe.</translation>
    </message>
    <message>
        <source>The output folder &quot;%1&quot; cannot be written to.</source>
        <translation>Não é possível gravar na pasta de destino “%1”.</translation>
    </message>
    <message>
        <source>The name pattern &quot;%1&quot; must be a plain file name.</source>
        <translation>O padrão de nome “%1” deve ser um nome de arquivo simples.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a container that can be written.</source>
        <translation>“%1” não é um contêiner que possa ser gravado.</translation>
    </message>
    <message>
        <source>No container can hold the streams of &quot;%1&quot;.</source>
        <translation>Nenhum contêiner comporta os fluxos de “%1”.</translation>
    </message>
    <message>
        <source>The container &quot;%1&quot; cannot hold the pictures of &quot;%2&quot;.</source>
        <translation>O contêiner “%1” não comporta as imagens de “%2”.</translation>
    </message>
    <message>
        <source>The export was cancelled.</source>
        <translation>A exportação foi cancelada.</translation>
    </message>
    <message>
        <source>The source &quot;%1&quot; disappeared during the export.</source>
        <translation>A origem “%1” desapareceu durante a exportação.</translation>
    </message>
    <message>
        <source>The source &quot;%1&quot; could not be read: %2</source>
        <translation>Não foi possível ler a origem “%1”: %2</translation>
    </message>
    <message>
        <source>There is no space left on the disk for &quot;%1&quot;.</source>
        <translation>Não há mais espaço no disco para “%1”.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; could not be written: %2</source>
        <translation>Não foi possível gravar “%1”: %2</translation>
    </message>
    <message>
        <source>The output folder &quot;%1&quot; cannot be written to: %2</source>
        <translation>Não é possível gravar na pasta de destino “%1”: %2</translation>
    </message>
    <message>
        <source>&quot;%1&quot; appeared during the export and was left alone.</source>
        <translation>“%1” surgiu durante a exportação e não foi tocado.</translation>
    </message>
    <message>
        <source>The source &quot;%1&quot; cannot be searched.</source>
        <translation>Não é possível buscar posições na origem “%1”.</translation>
    </message>
    <message>
        <source>The pictures of &quot;%1&quot; cannot be decoded.</source>
        <translation>As imagens de “%1” não podem ser decodificadas.</translation>
    </message>
    <message>
        <source>No encoder is available for the pictures of &quot;%1&quot;.</source>
        <translation>Não há codificador disponível para as imagens de “%1”.</translation>
    </message>
    <message>
        <source>The encoder for the pictures of &quot;%1&quot; cannot be started.</source>
        <translation>O codificador para as imagens de “%1” não pode ser iniciado.</translation>
    </message>
    <message>
        <source>The pictures could not be encoded.</source>
        <translation>Não foi possível codificar as imagens.</translation>
    </message>
    <message>
        <source>The pictures could not be converted for the encoder.</source>
        <translation>Não foi possível converter as imagens para o codificador.</translation>
    </message>
    <message>
        <source>Smart export works on H.264 pictures only; &quot;%1&quot; is exported frame-exact instead.</source>
        <translation>A exportação inteligente funciona só com imagens H.264; “%1” é exportado com precisão de quadro.</translation>
    </message>
    <message>
        <source>Smart export needs the x264 encoder, which is not installed; &quot;%1&quot; is exported frame-exact instead.</source>
        <translation>A exportação inteligente precisa do codificador x264, que não está instalado; “%1” é exportado com precisão de quadro.</translation>
    </message>
    <message>
        <source>Smart export cannot match the picture format of &quot;%1&quot;; it is exported frame-exact instead.</source>
        <translation>A exportação inteligente não consegue reproduzir o formato de imagem de “%1”; ele é exportado com precisão de quadro.</translation>
    </message>
</context>
<context>
    <name>ZuMediaPreviewWidget</name>
    <message>
        <source>%1 × %2, %3 frames per second</source>
        <translation>%1 × %2, %3 quadros por segundo</translation>
    </message>
    <message>
        <source>No picture</source>
        <translation>Sem imagem</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Reproduzir</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pausar</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Parar</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Silenciar</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>Show Remaining Time</source>
        <translation>Mostrar tempo restante</translation>
    </message>
    <message>
        <source>Fit to Window</source>
        <translation>Ajustar à janela</translation>
    </message>
    <message>
        <source>The synthetic source &quot;%1&quot; has an invalid setting &quot;%2&quot;.</source>
        <translation>A fonte sintética “%1” tem uma configuração inválida: “%2”.</translation>
    </message>
    <message>
        <source>No file name was given.</source>
        <translation>Nenhum nome de arquivo foi informado.</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; does not exist.</source>
        <translation>O arquivo “%1” não existe.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a folder, not a media file.</source>
        <translation>“%1” é uma pasta, não um arquivo de mídia.</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is empty.</source>
        <translation>O arquivo “%1” está vazio.</translation>
    </message>
    <message>
        <source>There is not enough memory to open &quot;%1&quot;.</source>
        <translation>Não há memória suficiente para abrir “%1”.</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is damaged or incomplete.</source>
        <translation>O arquivo “%1” está corrompido ou incompleto.</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is not a media file that can be played.</source>
        <translation>O arquivo “%1” não é um arquivo de mídia reproduzível.</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is damaged: none of its pictures can be decoded.</source>
        <translation>O arquivo “%1” está corrompido: nenhuma de suas imagens pode ser decodificada.</translation>
    </message>
    <message>
        <source>The video of &quot;%1&quot; is too large to be shown (%2 × %3 pixels).</source>
        <translation>O vídeo de “%1” é grande demais para ser exibido (%2 × %3 pixels).</translation>
    </message>
    <message>
        <source>data in memory</source>
        <translation>dados na memória</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; contains no video or audio stream.</source>
        <translation>O arquivo “%1” não contém nenhuma faixa de vídeo ou de áudio.</translation>
    </message>
    <message>
        <source>The video of &quot;%1&quot; has no picture size.</source>
        <translation>O vídeo de “%1” não informa o tamanho da imagem.</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; cannot be read: permission denied.</source>
        <translation>Não é possível ler o arquivo “%1”: permissão negada.</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; cannot be read: the disk reported an error.</source>
        <translation>Não é possível ler o arquivo “%1”: o disco informou um erro.</translation>
    </message>
    <message>
        <source>The video of &quot;%1&quot; is in a format that this player cannot decode.</source>
        <translation>O vídeo de “%1” está em um formato que este reprodutor não consegue decodificar.</translation>
    </message>
    <message>
        <source>The video of &quot;%1&quot; is damaged and cannot be decoded.</source>
        <translation>O vídeo de “%1” está danificado e não pode ser decodificado.</translation>
    </message>
</context>
<context>
    <name>ZuSegmentList</name>
    <message>
        <source>line %1: %2 is too late; times go up to %3</source>
        <translation>linha %1: %2 é tarde demais; os tempos vão até %3</translation>
    </message>
    <message>
        <source>line %1: end %2 is before start %3</source>
        <translation>linha %1: o fim %2 é anterior ao início %3</translation>
    </message>
    <message>
        <source>line %1: the segment is empty: it ends where it starts, at %2</source>
        <translation>linha %1: o segmento está vazio: termina onde começa, em %2</translation>
    </message>
    <message>
        <source>line %1: the segment from %2 to %3 is shorter than a second, the unit of this list</source>
        <translation>linha %1: o segmento de %2 a %3 é mais curto que um segundo, a unidade desta lista</translation>
    </message>
    <message>
        <source>line %1: end %2 is beyond the end of the source (%3)</source>
        <translation>linha %1: o fim %2 está além do fim da fonte (%3)</translation>
    </message>
    <message>
        <source>line %1: start %2 is beyond the end of the source (%3)</source>
        <translation>linha %1: o início %2 está além do fim da fonte (%3)</translation>
    </message>
    <message>
        <source>The list is in none of the known formats (%1).</source>
        <translation>A lista não está em nenhum dos formatos conhecidos (%1).</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be read: %2</source>
        <translation>Não é possível ler “%1”: %2</translation>
    </message>
    <message>
        <source>segment %1: the times %2 to %3 are not a segment</source>
        <translation>segmento %1: os tempos %2 a %3 não formam um segmento</translation>
    </message>
    <message>
        <source>segment %1: the name holds a line break, which %2 cannot hold</source>
        <translation>segmento %1: o nome contém uma quebra de linha, que %2 não comporta</translation>
    </message>
    <message>
        <source>Choose a format to write (%1).</source>
        <translation>Escolha um formato para gravar (%1).</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be written: %2</source>
        <translation>Não é possível gravar “%1”: %2</translation>
    </message>
    <message>
        <source>JSON segment file</source>
        <translation>arquivo de segmentos JSON</translation>
    </message>
    <message>
        <source>CSV</source>
        <translation>CSV</translation>
    </message>
    <message>
        <source>CMX 3600 EDL</source>
        <translation>EDL CMX 3600</translation>
    </message>
    <message>
        <source>FFmetadata chapters</source>
        <translation>capítulos FFmetadata</translation>
    </message>
    <message>
        <source>chapter text</source>
        <translation>texto de capítulos</translation>
    </message>
    <message>
        <source>line %1: &quot;%2&quot; is not a timecode (hh:mm:ss:ff)</source>
        <translation>linha %1: “%2” não é um timecode (hh:mm:ss:ff)</translation>
    </message>
    <message>
        <source>line %1: timecode %2 counts frame %3, but the source has %4 frames a second</source>
        <translation>linha %1: o timecode %2 conta o quadro %3, mas a fonte tem %4 quadros por segundo</translation>
    </message>
    <message>
        <source>line %1: drop-frame timecode %2 needs 29.97 or 59.94 frames a second; the source has %3</source>
        <translation>linha %1: o timecode drop-frame %2 exige 29,97 ou 59,94 quadros por segundo; a fonte tem %3</translation>
    </message>
    <message>
        <source>line %1: timecode %2 is skipped in drop-frame counting</source>
        <translation>linha %1: o timecode %2 é pulado na contagem drop-frame</translation>
    </message>
    <message>
        <source>An EDL counts in frames, and the source&apos;s frame rate is not known.</source>
        <translation>Uma EDL conta em quadros, e a taxa de quadros da fonte não é conhecida.</translation>
    </message>
    <message>
        <source>line %1: an event needs its reel, track, transition and four timecodes (source in and out, record in and out)</source>
        <translation>linha %1: um evento precisa de rolo, trilha, transição e quatro timecodes (entrada e saída da fonte, entrada e saída da gravação)</translation>
    </message>
    <message>
        <source>The EDL holds no events.</source>
        <translation>A EDL não contém eventos.</translation>
    </message>
    <message>
        <source>Drop-frame timecode needs 29.97 or 59.94 frames a second; the source has %1.</source>
        <translation>O timecode drop-frame exige 29,97 ou 59,94 quadros por segundo; a fonte tem %1.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; must be a whole number between %2 and %3</source>
        <translation>“%1” deve ser um número inteiro entre %2 e %3</translation>
    </message>
    <message>
        <source>&quot;%1&quot; must be true or false</source>
        <translation>“%1” deve ser true ou false</translation>
    </message>
    <message>
        <source>&quot;%1&quot; must be a string</source>
        <translation>“%1” deve ser uma string</translation>
    </message>
    <message>
        <source>must be an object</source>
        <translation>deve ser um objeto</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is missing</source>
        <translation>“%1” está faltando</translation>
    </message>
    <message>
        <source>not valid JSON at offset %1: %2</source>
        <translation>JSON inválido na posição %1: %2</translation>
    </message>
    <message>
        <source>&quot;segments&quot; must be an array of segments</source>
        <translation>“segments” deve ser uma lista de segmentos</translation>
    </message>
    <message>
        <source>segment %1: %2</source>
        <translation>segmento %1: %2</translation>
    </message>
    <message>
        <source>line %1: a quoted field is not closed</source>
        <translation>linha %1: um campo entre aspas não foi fechado</translation>
    </message>
    <message>
        <source>line %1: there is text after the closing quote of field %2</source>
        <translation>linha %1: há texto depois das aspas de fechamento do campo %2</translation>
    </message>
    <message>
        <source>line %1: the chapter has no %2</source>
        <translation>linha %1: o capítulo não tem %2</translation>
    </message>
    <message>
        <source>line %1: the chapter&apos;s times are beyond any source</source>
        <translation>linha %1: os tempos do capítulo estão além de qualquer fonte</translation>
    </message>
    <message>
        <source>line %1: there is a start but no end</source>
        <translation>linha %1: há um início, mas nenhum fim</translation>
    </message>
    <message>
        <source>line %1: %2 fields where start, end and an optional name were expected</source>
        <translation>linha %1: %2 campos onde se esperavam início, fim e um nome opcional</translation>
    </message>
    <message>
        <source>line %1: &quot;%2&quot; is not a time (write seconds such as 12.5 or hh:mm:ss.mmm)</source>
        <translation>linha %1: “%2” não é um tempo (escreva segundos como 12.5 ou hh:mm:ss.mmm)</translation>
    </message>
    <message>
        <source>The list holds no segments.</source>
        <translation>A lista não contém segmentos.</translation>
    </message>
    <message>
        <source>line %1: the line does not begin with a time (chapters look like &quot;1:23 Title&quot;)</source>
        <translation>linha %1: a linha não começa com um tempo (capítulos têm a forma “1:23 Título”)</translation>
    </message>
    <message>
        <source>line %1: &quot;%2&quot; is not a time (write m:ss or h:mm:ss)</source>
        <translation>linha %1: “%2” não é um tempo (escreva m:ss ou h:mm:ss)</translation>
    </message>
    <message>
        <source>line %1: %2 does not come after %3 on line %4</source>
        <translation>linha %1: %2 não vem depois de %3 na linha %4</translation>
    </message>
    <message>
        <source>The list holds no chapters.</source>
        <translation>A lista não contém capítulos.</translation>
    </message>
    <message>
        <source>The last chapter ends at the end of the source, whose duration is not known.</source>
        <translation>O último capítulo termina no fim da fonte, cuja duração não é conhecida.</translation>
    </message>
    <message>
        <source>segment %1 starts at %2, not where segment %3 ends (%4): chapters follow each other without gaps</source>
        <translation>o segmento %1 começa em %2, não onde o segmento %3 termina (%4): os capítulos se sucedem sem intervalos</translation>
    </message>
    <message>
        <source>segment %1 ends at %2, not at the end of the source (%3), where the last chapter ends</source>
        <translation>o segmento %1 termina em %2, não no fim da fonte (%3), onde termina o último capítulo</translation>
    </message>
    <message>
        <source>line 1: an FFmetadata file begins with &quot;;FFMETADATA1&quot;</source>
        <translation>linha 1: um arquivo FFmetadata começa com “;FFMETADATA1”</translation>
    </message>
    <message>
        <source>line %1: &quot;%2&quot; is not a key=value line</source>
        <translation>linha %1: “%2” não é uma linha chave=valor</translation>
    </message>
    <message>
        <source>line %1: TIMEBASE &quot;%2&quot; is not a fraction such as 1/1000</source>
        <translation>linha %1: TIMEBASE “%2” não é uma fração como 1/1000</translation>
    </message>
    <message>
        <source>line %1: %2 &quot;%3&quot; is not a whole number of 0 or more</source>
        <translation>linha %1: %2 “%3” não é um número inteiro maior ou igual a 0</translation>
    </message>
    <message>
        <source>The file holds no chapters.</source>
        <translation>O arquivo não contém capítulos.</translation>
    </message>
</context>
<context>
    <name>ZupClipPlayer</name>
    <message>
        <source>Play All Segments</source>
        <translation>Reproduzir todos os segmentos</translation>
    </message>
    <message>
        <source>Previous Mark</source>
        <translation>Marca anterior</translation>
    </message>
    <message>
        <source>Next Mark</source>
        <translation>Próxima marca</translation>
    </message>
    <message>
        <source>Set Start Point</source>
        <translation>Definir ponto inicial</translation>
    </message>
    <message>
        <source>Set End Point</source>
        <translation>Definir ponto final</translation>
    </message>
    <message>
        <source>Previous Frame</source>
        <translation>Quadro anterior</translation>
    </message>
    <message>
        <source>Next Frame</source>
        <translation>Próximo quadro</translation>
    </message>
    <message>
        <source>New Clip</source>
        <translation>Novo clipe</translation>
    </message>
    <message>
        <source>Split</source>
        <translation>Dividir</translation>
    </message>
    <message>
        <source>Key: %1</source>
        <translation>Tecla: %1</translation>
    </message>
    <message>
        <source>Playback time</source>
        <translation>Tempo de reprodução</translation>
    </message>
    <message>
        <source>Previous Keyframe</source>
        <translation>Quadro-chave anterior</translation>
    </message>
    <message>
        <source>Timeline Zoom (Ctrl+wheel on the timeline, %1 and %2; %3 shows the whole)</source>
        <translation>Zoom da linha do tempo (Ctrl+roda do mouse na linha do tempo, %1 e %2; %3 mostra tudo)</translation>
    </message>
    <message>
        <source>Timeline zoom</source>
        <translation>Zoom da linha do tempo</translation>
    </message>
    <message>
        <source>Next Keyframe</source>
        <translation>Próximo quadro-chave</translation>
    </message>
</context>
<context>
    <name>clipedit</name>
    <message>
        <source>Cuts a video into segments.</source>
        <translation>Corta um vídeo em segmentos.</translation>
    </message>
    <message>
        <source>The video to open (default: a 60 s test pattern).</source>
        <translation>O vídeo a ser aberto (padrão: uma imagem de teste de 60 s).</translation>
    </message>
    <message>
        <source>normal, or nomerge for a dialog without joining.</source>
        <translation>normal, ou nomerge para uma janela sem a opção de unir.</translation>
    </message>
    <message>
        <source>Edit in whole seconds.</source>
        <translation>Editar em segundos inteiros.</translation>
    </message>
    <message>
        <source>The shortest segment, in milliseconds.</source>
        <translation>A duração mínima de um segmento, em milissegundos.</translation>
    </message>
    <message>
        <source>The language of the texts (de, br, en).</source>
        <translation>O idioma dos textos (de, br, en).</translation>
    </message>
    <message>
        <source>Act as if the item were being converted.</source>
        <translation>Simular que o item está sendo convertido.</translation>
    </message>
    <message>
        <source>Render the window once loaded, write PNG and quit.</source>
        <translation>Renderizar a janela após o carregamento, gravar o PNG e sair.</translation>
    </message>
    <message>
        <source>Use the dark look.</source>
        <translation>Usar o tema escuro.</translation>
    </message>
    <message>
        <source>Report errors on stderr only, in no box.</source>
        <translation>Informar erros apenas no stderr, sem caixa de mensagem.</translation>
    </message>
    <message>
        <source>Give one file at most.</source>
        <translation>Informe no máximo um arquivo.</translation>
    </message>
    <message>
        <source>--mode takes basic or advanced.</source>
        <translation>--mode aceita basic ou advanced.</translation>
    </message>
    <message>
        <source>--type takes normal or nomerge.</source>
        <translation>--type aceita normal ou nomerge.</translation>
    </message>
    <message>
        <source>--min-duration takes milliseconds (0 or more).</source>
        <translation>--min-duration aceita milissegundos (0 ou mais).</translation>
    </message>
    <message>
        <source>Clip editor</source>
        <translation>Editor de clipes</translation>
    </message>
    <message>
        <source>There is no translation for &quot;%1&quot;.</source>
        <translation>Não há tradução para “%1”.</translation>
    </message>
    <message>
        <source>Load the stored segments from a list (JSON, CSV, EDL, FFmetadata or chapter text, recognised by content).</source>
        <translation>Carregar os segmentos guardados de uma lista (JSON, CSV, EDL, FFmetadata ou texto de capítulos, reconhecida pelo conteúdo).</translation>
    </message>
    <message>
        <source>Write the result on every apply, in the format of the file&apos;s extension (JSON for any other).</source>
        <translation>Gravar o resultado a cada aplicação, no formato da extensão do arquivo (JSON para qualquer outra).</translation>
    </message>
    <message>
        <source>The format of --output, whatever its name.</source>
        <translation>O formato de --output, qualquer que seja o nome.</translation>
    </message>
    <message>
        <source>--format takes one of %1.</source>
        <translation>--format aceita um destes: %1.</translation>
    </message>
    <message>
        <source>Export the segments as video into this folder (with --batch at once, without a window).</source>
        <translation>Exportar os segmentos como vídeo para esta pasta (com --batch imediatamente, sem janela).</translation>
    </message>
    <message>
        <source>How to export: keyframe, exact or smart.</source>
        <translation>Como exportar: keyframe, exact ou smart.</translation>
    </message>
    <message>
        <source>--export-mode takes keyframe, exact or smart.</source>
        <translation>--export-mode aceita keyframe, exact ou smart.</translation>
    </message>
    <message>
        <source>Open in basic or advanced mode (default: the mode last used).</source>
        <translation>Abrir no modo básico ou avançado (padrão: o último modo usado).</translation>
    </message>
    <message>
        <source>Start with the bounds snapping to keyframes (Edit menu).</source>
        <translation>Começar com os limites ajustados a quadros-chave (menu Editar).</translation>
    </message>
</context>
</TS>
