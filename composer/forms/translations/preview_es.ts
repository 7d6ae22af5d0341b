<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>Main</name>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Editar</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Deshacer</translation>
    </message>
    <message>
        <source>Layout &amp;Wizard</source>
        <translation>&amp;Asistente de diseño</translation>
    </message>
    <message>
        <source>Relayout &amp;1up</source>
        <translation>Reorganizar &amp;1 por página</translation>
    </message>
    <message>
        <source>Relayout &amp;2up</source>
        <translation>Reorganizar &amp;2 por página</translation>
    </message>
    <message>
        <source>Relayout &amp;4up</source>
        <translation>Reorganizar &amp;4 por página</translation>
    </message>
    <message>
        <source>Set screen ICC profile</source>
        <translation>Definir perfil ICC de pantalla</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ver</translation>
    </message>
    <message>
        <source>Show/Hide &amp;Rulers</source>
        <translation>Mostrar/ocultar &amp;reglas</translation>
    </message>
    <message>
        <source>&amp;Zoom in</source>
        <translation>&amp;Acercar</translation>
    </message>
    <message>
        <source>Zoom &amp;out</source>
        <translation>A&amp;lejar</translation>
    </message>
    <message>
        <source>Rotate</source>
        <translation>Rotar</translation>
    </message>
    <message>
        <source>White &amp;background</source>
        <translation>&amp;Fondo blanco</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>A&amp;yuda</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>Acerca &amp;de</translation>
    </message>
    <message>
        <source>All Pages</source>
        <translation>Todas las páginas</translation>
    </message>
    <message>
        <source>Odd Pages Only</source>
        <translation>Solo páginas impares</translation>
    </message>
    <message>
        <source>Even Pages Only</source>
        <translation>Solo páginas pares</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Advertencia</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Notice</source>
        <translation>Aviso</translation>
    </message>
    <message>
        <source>Composer</source>
        <translation>Composer</translation>
    </message>
    <message>
        <source>Job Composer</source>
        <translation>Compositor de trabajos</translation>
    </message>
    <message>
        <source>Print Job Composer</source>
        <translation>Compositor de trabajos de impresión</translation>
    </message>
    <message>
        <source>new document</source>
        <translation>documento nuevo</translation>
    </message>
    <message>
        <source>Printer</source>
        <translation>Impresora</translation>
    </message>
    <message>
        <source>Change Printer:</source>
        <translation>Cambiar impresora:</translation>
    </message>
    <message>
        <source>Standard Settings</source>
        <translation>Ajustes estándar</translation>
    </message>
    <message>
        <source>You have applied changes to the output document. Exit without printing and discard changes?</source>
        <translation>Ha modificado el documento de salida. ¿Salir sin imprimir y descartar los cambios?</translation>
    </message>
    <message>
        <source>No printer has been setup yet! Please add your printer first using the setup program.</source>
        <translation>¡Todavía no hay ninguna impresora configurada! Añada primero su impresora con el programa de configuración.</translation>
    </message>
    <message>
        <source>Do you really want to delete the printjob and remove all objects?&lt;br&gt;Warning: This cannot be undone!</source>
        <translation>¿Realmente desea eliminar el trabajo de impresión y quitar todos los objetos?&lt;br&gt;Advertencia: ¡No se puede deshacer!</translation>
    </message>
    <message>
        <source>No printer configuration exists for the print queue &apos;%1&apos;.</source>
        <translation>No existe ninguna configuración de impresora para la cola de impresión &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Versión %1</translation>
    </message>
    <message>
        <source>&lt;h3&gt;Preview and relayout your print job&lt;/h3&gt;&lt;ul&gt;&lt;li&gt; Press &apos;Print&apos; or &apos;Cancel&apos; to exit&lt;li&gt; Resize, crop, move, copy and paste the contents of each page.&lt;li&gt; Add or delete pages&lt;li&gt; Drag and drop source pages from the left to your page.&lt;/ul&gt;&lt;br&gt;</source>
        <translation>&lt;h3&gt;Previsualice y reorganice su trabajo de impresión&lt;/h3&gt;&lt;ul&gt;&lt;li&gt; Pulse &apos;Imprimir&apos; o &apos;Cancelar&apos; para salir&lt;li&gt; Cambie el tamaño, recorte, mueva, copie y pegue el contenido de cada página.&lt;li&gt; Añada o elimine páginas&lt;li&gt; Arrastre las páginas de origen desde la izquierda a su página.&lt;/ul&gt;&lt;br&gt;</translation>
    </message>
    <message>
        <source>Attention:</source>
        <translation>Atención:</translation>
    </message>
    <message>
        <source>You have chosen an incomplete media profile without color data!
This profile should only be used for printing color charts!</source>
        <translation>¡Ha elegido un perfil de soporte incompleto, sin datos de color!
¡Este perfil solo debe usarse para imprimir cartas de color!</translation>
    </message>
    <message>
        <source>Bright Cyan
Usage</source>
        <translation>Uso de
cian claro</translation>
    </message>
    <message>
        <source>Bright Inks
Usage</source>
        <translation>Uso de
tintas claras</translation>
    </message>
    <message>
        <source>Attention! </source>
        <translation>¡Atención! </translation>
    </message>
    <message>
        <source>Width </source>
        <translation>Ancho </translation>
    </message>
    <message>
        <source>and </source>
        <translation>y </translation>
    </message>
    <message>
        <source>Height </source>
        <translation>Alto </translation>
    </message>
    <message>
        <source>are </source>
        <translation>son demasiado grandes </translation>
    </message>
    <message>
        <source>is </source>
        <translation>es demasiado grande </translation>
    </message>
    <message>
        <source>too big and </source>
        <translation>y </translation>
    </message>
    <message>
        <source>will be </source>
        <comment>plural</comment>
        <translation>se ajustarán</translation>
    </message>
    <message>
        <source>will be </source>
        <comment>singular</comment>
        <translation>se ajustará</translation>
    </message>
    <message>
        <source>adjusted!</source>
        <translation>.</translation>
    </message>
    <message>
        <source>Margin is reduced so that the image fits on the page!</source>
        <translation>¡El margen se reduce para que la imagen quepa en la página!</translation>
    </message>
    <message>
        <source>Importing document</source>
        <translation>Importando documento</translation>
    </message>
    <message>
        <source>with </source>
        <translation>con </translation>
    </message>
    <message>
        <source> pages</source>
        <translation> páginas</translation>
    </message>
    <message>
        <source>RGB colorspace was set, but document is 100% CMYK</source>
        <translation>Se eligió el espacio de color RGB, pero el documento es 100 % CMYK</translation>
    </message>
    <message>
        <source>CMYK colorspace was set, but document is 100% RGB</source>
        <translation>Se eligió el espacio de color CMYK, pero el documento es 100 % RGB</translation>
    </message>
    <message>
        <source>RGB colorspace was set, but document also contains CMYK colors</source>
        <translation>Se eligió el espacio de color RGB, pero el documento también contiene colores CMYK</translation>
    </message>
    <message>
        <source>CMYK colorspace was set, but document also contains RGB colors</source>
        <translation>Se eligió el espacio de color CMYK, pero el documento también contiene colores RGB</translation>
    </message>
    <message>
        <source>&lt;br&gt;&lt;br&gt;If you are printing from Adobe Reader, please enable the option &quot;Let printer determine colors&quot; in the the print dialog -&gt; button &quot;Advanced&quot;</source>
        <translation>&lt;br&gt;&lt;br&gt;Si imprime desde Adobe Reader, active la opción «Permitir que la impresora determine los colores» en el cuadro de impresión, botón «Avanzado»</translation>
    </message>
    <message>
        <source>Importing file: </source>
        <translation>Importando archivo: </translation>
    </message>
    <message>
        <source>Page cannot be removed as there must be at least one page left.</source>
        <translation>La página no se puede quitar: debe quedar al menos una página.</translation>
    </message>
    <message>
        <source>(max. %L1)</source>
        <translation>(máx. %L1)</translation>
    </message>
    <message>
        <source>inches</source>
        <translation>pulgadas</translation>
    </message>
    <message>
        <source>cm</source>
        <translation>cm</translation>
    </message>
    <message>
        <source>(max. %L1 %2)</source>
        <translation>(máx. %L1 %2)</translation>
    </message>
    <message>
        <source>inch</source>
        <translation>pulgada</translation>
    </message>
    <message>
        <source>No pages are available or selected for printing</source>
        <translation>No hay páginas disponibles o seleccionadas para imprimir</translation>
    </message>
    <message>
        <source>The layout file could not be written</source>
        <translation>No se pudo escribir el archivo de diseño</translation>
    </message>
    <message>
        <source>The selected screen color profile could not be loaded!</source>
        <translation>¡No se pudo cargar el perfil de color de pantalla elegido!</translation>
    </message>
    <message>
        <source>sRGB standard screen profile</source>
        <translation>Perfil de pantalla sRGB estándar</translation>
    </message>
    <message>
        <source>(empty)</source>
        <translation>(vacío)</translation>
    </message>
    <message>
        <source>Grayscale</source>
        <translation>Escala de grises</translation>
    </message>
    <message>
        <source>Show Print Settings</source>
        <translation>Mostrar ajustes de impresión</translation>
    </message>
    <message>
        <source>Hide Print Settings</source>
        <translation>Ocultar ajustes de impresión</translation>
    </message>
    <message>
        <source>New Preset</source>
        <translation>Nuevo ajuste predefinido</translation>
    </message>
    <message>
        <source>Attention!</source>
        <translation>¡Atención!</translation>
    </message>
    <message>
        <source>Do you really want to delete the printing preset &apos;%1&apos;?</source>
        <translation>¿Seguro que desea eliminar el ajuste de impresión &apos;%1&apos;?</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Tipo</translation>
    </message>
    <message>
        <source>ICC Name</source>
        <translation>Nombre ICC</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Tamaño</translation>
    </message>
    <message>
        <source>Document</source>
        <translation>Documento</translation>
    </message>
    <message>
        <source>Page</source>
        <translation>Página</translation>
    </message>
    <message>
        <source>PrintJob</source>
        <translation>Trabajo de impresión</translation>
    </message>
    <message>
        <source>ICC Profile</source>
        <translation>Perfil ICC</translation>
    </message>
    <message>
        <source>Color Space</source>
        <translation>Espacio de color</translation>
    </message>
    <message>
        <source>Page %1 / %2</source>
        <translation>Página %1 / %2</translation>
    </message>
    <message>
        <source>Maximum printable size for page is: %L1 x %L2 %3</source>
        <translation>Tamaño máximo imprimible de la página: %L1 x %L2 %3</translation>
    </message>
    <message>
        <source>Preset %1</source>
        <translation>Ajuste %1</translation>
    </message>
    <message>
        <source>empty</source>
        <translation>vacío</translation>
    </message>
    <message>
        <source>Quillforge - Printing Error</source>
        <translation>Quillforge - Error de impresión</translation>
    </message>
    <message>
        <source>Printing failed - Error=%1
%2</source>
        <translation>La impresión ha fallado - Error=%1
%2</translation>
    </message>
    <message>
        <source>The margin leaves no room for the pictures in the cells. The layout stays as it is.</source>
        <translation>El margen no deja espacio para las imágenes en las celdas. El diseño se queda como está.</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Quillforge</source>
        <translation>Quillforge</translation>
    </message>
    <message>
        <source>Source pages and images
 (drag &amp; drop to layout)</source>
        <translation>Páginas de origen e imágenes
 (arrastrar y soltar al diseño)</translation>
    </message>
    <message>
        <source>Add image / PDF</source>
        <translation>Añadir imagen / PDF</translation>
    </message>
    <message>
        <source>Object Info</source>
        <translation>Información del objeto</translation>
    </message>
    <message>
        <source>RGB 16Bit, ICC Profile embedded</source>
        <translation>RGB 16 bits, perfil ICC incrustado</translation>
    </message>
    <message>
        <source>Path:</source>
        <translation>Ruta:</translation>
    </message>
    <message>
        <source>Profile:</source>
        <translation>Perfil:</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>Etiqueta de texto</translation>
    </message>
    <message>
        <source>Rotate View</source>
        <translation>Rotar vista</translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation>Alejar</translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation>Acercar</translation>
    </message>
    <message>
        <source>Zoom to page</source>
        <translation>Ajustar a la página</translation>
    </message>
    <message>
        <source>First Page</source>
        <translation>Primera página</translation>
    </message>
    <message>
        <source>Previous Page</source>
        <translation>Página anterior</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>Anterior</translation>
    </message>
    <message>
        <source>Next Page</source>
        <translation>Página siguiente</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Siguiente</translation>
    </message>
    <message>
        <source>Last Page</source>
        <translation>Última página</translation>
    </message>
    <message>
        <source>Page 0 / 0</source>
        <translation>Página 0 / 0</translation>
    </message>
    <message>
        <source>Simulate Printer Colors</source>
        <translation>Simular colores de impresora</translation>
    </message>
    <message>
        <source>Softproof</source>
        <translation>Prueba en pantalla</translation>
    </message>
    <message>
        <source>X: </source>
        <translation>X: </translation>
    </message>
    <message>
        <source>Y: </source>
        <translation>Y: </translation>
    </message>
    <message>
        <source>Width: </source>
        <translation>Ancho: </translation>
    </message>
    <message>
        <source>Height: </source>
        <translation>Alto: </translation>
    </message>
    <message>
        <source>inch</source>
        <translation>pulgada</translation>
    </message>
    <message>
        <source>Printer :</source>
        <translation>Impresora:</translation>
    </message>
    <message>
        <source>Change Printer</source>
        <translation>Cambiar impresora</translation>
    </message>
    <message>
        <source>Layout Settings:</source>
        <translation>Ajustes de diseño:</translation>
    </message>
    <message>
        <source>Ranges:</source>
        <translation>Rangos:</translation>
    </message>
    <message>
        <source>1-</source>
        <translation>1-</translation>
    </message>
    <message>
        <source>Flip Horizontally</source>
        <translation>Voltear horizontalmente</translation>
    </message>
    <message>
        <source>Print Pages:</source>
        <translation>Imprimir páginas:</translation>
    </message>
    <message>
        <source>Reverse Page Order</source>
        <translation>Invertir orden 
de páginas</translation>
    </message>
    <message>
        <source>Show Print Settings</source>
        <translation>Mostrar ajustes de impresión</translation>
    </message>
    <message>
        <source>Print Job</source>
        <translation>Trabajo de impresión</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Ajustes</translation>
    </message>
    <message>
        <source>Measurement units</source>
        <translation>Unidades de medida</translation>
    </message>
    <message>
        <source>Print Settings</source>
        <translation>Ajustes de impresión</translation>
    </message>
    <message>
        <source>Printing Presets</source>
        <translation>Preajustes de impresión</translation>
    </message>
    <message>
        <source>New</source>
        <translation>Nuevo</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Eliminar</translation>
    </message>
    <message>
        <source>Rotate</source>
        <translation>Rotar</translation>
    </message>
    <message>
        <source>rotate</source>
        <translation>rotar</translation>
    </message>
    <message>
        <source>Ctrl+R</source>
        <translation>Ctrl+R</translation>
    </message>
    <message>
        <source>Down</source>
        <translation>Abajo</translation>
    </message>
    <message>
        <source>Ctrl+Down</source>
        <translation>Ctrl+Abajo</translation>
    </message>
    <message>
        <source>Up</source>
        <translation>Arriba</translation>
    </message>
    <message>
        <source>Ctrl+Up</source>
        <translation>Ctrl+Arriba</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copiar</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Pegar</translation>
    </message>
    <message>
        <source>Fit to Page</source>
        <translation>Ajustar a la página</translation>
    </message>
    <message>
        <source>Ctrl+F</source>
        <translation>Ctrl+F</translation>
    </message>
    <message>
        <source>+</source>
        <translation>+</translation>
    </message>
    <message>
        <source>-</source>
        <translation>-</translation>
    </message>
    <message>
        <source>Del</source>
        <translation>Suprimir</translation>
    </message>
    <message>
        <source>Center vertically</source>
        <translation>Centrar verticalmente</translation>
    </message>
    <message>
        <source>Ctrl+Shift+C</source>
        <translation>Ctrl+Mayúsculas+C</translation>
    </message>
    <message>
        <source>Delete Page</source>
        <translation>Eliminar página</translation>
    </message>
    <message>
        <source>To Front</source>
        <translation>Traer al frente</translation>
    </message>
    <message>
        <source>To Back</source>
        <translation>Enviar al fondo</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Imprimir</translation>
    </message>
    <message>
        <source>Print document</source>
        <translation>Imprimir documento</translation>
    </message>
    <message>
        <source>Ctrl+P</source>
        <translation>Ctrl+P</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Exit without printing</source>
        <translation>Salir sin imprimir</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Deshacer</translation>
    </message>
    <message>
        <source>undo last action</source>
        <translation>deshacer la última acción</translation>
    </message>
    <message>
        <source>Print + Exit</source>
        <translation>Imprimir + Salir</translation>
    </message>
    <message>
        <source>Print document and exit</source>
        <translation>Imprimir documento y salir</translation>
    </message>
    <message>
        <source>cm</source>
        <translation>cm</translation>
    </message>
    <message>
        <source>Center horizontally</source>
        <translation>Centrar horizontalmente</translation>
    </message>
    <message>
        <source>Original Scale</source>
        <translation>Tamaño original</translation>
    </message>
    <message>
        <source>Delete All</source>
        <translation>Eliminar todo</translation>
    </message>
    <message>
        <source>Fill Page</source>
        <translation>Llenar página</translation>
    </message>
    <message>
        <source>Resize to fill page</source>
        <translation>Redimensionar para llenar la página</translation>
    </message>
    <message>
        <source>Screen color profile</source>
        <translation>Perfil de color de pantalla</translation>
    </message>
</context>
<context>
    <name>ProfilePrefs</name>
    <message>
        <source>Dialog</source>
        <translation>Perfiles de impresora</translation>
    </message>
    <message>
        <source>Printer Profiles</source>
        <translation>Perfiles de impresora</translation>
    </message>
    <message>
        <source>Printer: Canon Pixma</source>
        <translation>Impresora: Canon Pixma</translation>
    </message>
    <message>
        <source>Choose Profile:</source>
        <translation>Elegir perfil:</translation>
    </message>
    <message>
        <source>New Profile</source>
        <translation>Nuevo perfil</translation>
    </message>
    <message>
        <source>Delete profile</source>
        <translation>Eliminar perfil</translation>
    </message>
    <message>
        <source>Rename profile</source>
        <translation>Cambiar nombre del perfil</translation>
    </message>
    <message>
        <source>Print color chart</source>
        <translation>Imprimir carta de color</translation>
    </message>
    <message>
        <source>Import profile data...</source>
        <translation>Importar datos de perfil...</translation>
    </message>
    <message>
        <source>Verify settings</source>
        <translation>Comprobar ajustes</translation>
    </message>
    <message>
        <source>Export ICC softproof profile</source>
        <translation>Exportar perfil ICC de prueba en pantalla</translation>
    </message>
    <message>
        <source>Color Spaces</source>
        <translation>Espacios de color</translation>
    </message>
    <message>
        <source>Installed color spaces:</source>
        <translation>Espacios de color instalados:</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Eliminar</translation>
    </message>
    <message>
        <source>New Color Space</source>
        <translation>Nuevo espacio de color</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Ayuda</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
    <message>
        <source>Tintwell Profiles</source>
        <translation>Perfiles de Tintwell</translation>
    </message>
    <message>
        <source>Error: %1 failed (error code %2).</source>
        <translation>Error: %1 ha fallado (código de error %2).</translation>
    </message>
    <message>
        <source>Profile Files (*.icc *.profile *.*)</source>
        <translation>Archivos de perfil (*.icc *.profile *.*)</translation>
    </message>
    <message>
        <source>Profiles (*.icc)</source>
        <translation>Perfiles (*.icc)</translation>
    </message>
    <message>
        <source>Saving ICC profile...</source>
        <translation>Guardando el perfil ICC...</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Interrumpir</translation>
    </message>
    <message>
        <source>Error: the ICC profile could not be written to &apos;%1&apos; (error code %2).</source>
        <translation>Error: no se pudo escribir el perfil ICC en &apos;%1&apos; (código de error %2).</translation>
    </message>
</context>
<context>
    <name>QGraphicsScene</name>
    <message>
        <source>ToFront</source>
        <translation>Traer al frente</translation>
    </message>
    <message>
        <source>ToBack</source>
        <translation>Enviar al fondo</translation>
    </message>
    <message>
        <source>MoveUp</source>
        <translation>Traer adelante</translation>
    </message>
    <message>
        <source>MoveDown</source>
        <translation>Enviar atrás</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Quitar</translation>
    </message>
</context>
<context>
    <name>addColorSpace</name>
    <message>
        <source>Dialog</source>
        <translation>Añadir espacio de color</translation>
    </message>
    <message>
        <source>Add new color space</source>
        <translation>Añadir un nuevo espacio de color</translation>
    </message>
    <message>
        <source>ICC file path:</source>
        <translation>Ruta del archivo ICC:</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>Etiqueta de texto</translation>
    </message>
    <message>
        <source>Color space type:</source>
        <translation>Tipo de espacio de color:</translation>
    </message>
    <message>
        <source>Internal profile name:</source>
        <translation>Nombre interno del perfil:</translation>
    </message>
    <message>
        <source>Enter color space name:</source>
        <translation>Nombre del espacio de color:</translation>
    </message>
    <message>
        <source>Rename profile</source>
        <translation>Cambiar nombre del perfil</translation>
    </message>
    <message>
        <source>New profile Name:</source>
        <translation>Nuevo nombre del perfil:</translation>
    </message>
</context>
<context>
    <name>cartridge_colors</name>
    <message>
        <source>Red</source>
        <translation>Rojo</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Verde</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Azul</translation>
    </message>
    <message>
        <source>White</source>
        <translation>Blanco</translation>
    </message>
    <message>
        <source>Black</source>
        <translation>Negro</translation>
    </message>
    <message>
        <source>Cyan</source>
        <translation>Cian</translation>
    </message>
    <message>
        <source>Magenta</source>
        <translation>Magenta</translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation>Amarillo</translation>
    </message>
    <message>
        <source>Light Cyan</source>
        <translation>Cian claro</translation>
    </message>
    <message>
        <source>Light Magenta</source>
        <translation>Magenta claro</translation>
    </message>
    <message>
        <source>Light Yellow</source>
        <translation>Amarillo claro</translation>
    </message>
    <message>
        <source>Grey</source>
        <translation>Gris</translation>
    </message>
    <message>
        <source>Light Grey</source>
        <translation>Gris claro</translation>
    </message>
    <message>
        <source>Very Light Grey</source>
        <translation>Gris muy claro</translation>
    </message>
    <message>
        <source>Orange</source>
        <translation>Naranja</translation>
    </message>
    <message>
        <source>Empty</source>
        <translation>Vacío</translation>
    </message>
    <message>
        <source>Chroma</source>
        <translation>Optimizador de brillo</translation>
    </message>
    <message>
        <source>Light Blue</source>
        <translation>Azul claro</translation>
    </message>
    <message>
        <source>Photo Black</source>
        <translation>Negro foto</translation>
    </message>
    <message>
        <source>Matte Black</source>
        <translation>Negro mate</translation>
    </message>
</context>
<context>
    <name>cm</name>
    <message>
        <source>cm</source>
        <translation>cm</translation>
    </message>
</context>
<context>
    <name>config</name>
    <message>
        <source>Dialog</source>
        <translation>Ajustes de la impresora</translation>
    </message>
    <message>
        <source>activate Screen Printing Mode</source>
        <translation>Activar modo serigrafía</translation>
    </message>
    <message>
        <source>Ink Saturation (Screen Printing)</source>
        <translation>Saturación de tinta (serigrafía)</translation>
    </message>
    <message>
        <source>min</source>
        <translation>mín</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>Etiqueta de texto</translation>
    </message>
    <message>
        <source>max</source>
        <translation>máx</translation>
    </message>
    <message>
        <source>multi-black</source>
        <translation>multinegro</translation>
    </message>
    <message>
        <source>Black</source>
        <translation>Negro</translation>
    </message>
    <message>
        <source>PBk</source>
        <translation>PBk</translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation>Amarillo</translation>
    </message>
    <message>
        <source>Y</source>
        <translation>Y</translation>
    </message>
    <message>
        <source>Magenta</source>
        <translation>Magenta</translation>
    </message>
    <message>
        <source>M</source>
        <translation>M</translation>
    </message>
    <message>
        <source>Cyan</source>
        <translation>Cian</translation>
    </message>
    <message>
        <source>C</source>
        <translation>C</translation>
    </message>
    <message>
        <source>B2</source>
        <translation>B2</translation>
    </message>
    <message>
        <source>M2</source>
        <translation>M2</translation>
    </message>
    <message>
        <source>C2</source>
        <translation>C2</translation>
    </message>
    <message>
        <source>Halftoning:</source>
        <translation>Tramado:</translation>
    </message>
    <message>
        <source>Halftone-Shape:</source>
        <translation>Forma:</translation>
    </message>
    <message>
        <source>Presets:</source>
        <translation>Ajustes:</translation>
    </message>
    <message>
        <source>LPI</source>
        <translation>LPI</translation>
    </message>
    <message>
        <source>Angle</source>
        <translation>Ángulo</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>2</source>
        <translation>2</translation>
    </message>
    <message>
        <source>3</source>
        <translation>3</translation>
    </message>
    <message>
        <source>4</source>
        <translation>4</translation>
    </message>
    <message>
        <source>Test Page</source>
        <translation>Prueba</translation>
    </message>
    <message>
        <source>Adjust Dot Gain</source>
        <translation>Ganancia punto</translation>
    </message>
    <message>
        <source>Separate Ink Limits:</source>
        <translation>Límites de tinta separados:</translation>
    </message>
    <message>
        <source>-</source>
        <translation>-</translation>
    </message>
    <message>
        <source>D65</source>
        <translation>D65</translation>
    </message>
    <message>
        <source>+</source>
        <translation>+</translation>
    </message>
    <message>
        <source>Cyan:</source>
        <translation>Cian:</translation>
    </message>
    <message>
        <source>Magenta:</source>
        <translation>Magenta:</translation>
    </message>
    <message>
        <source>100%</source>
        <translation>100%</translation>
    </message>
    <message>
        <source>Yellow:</source>
        <translation>Amarillo:</translation>
    </message>
    <message>
        <source>Overprint
borderless</source>
        <translation>Sobreimpresión
sin bordes</translation>
    </message>
    <message>
        <source>Minimum
Drop Size</source>
        <translation>Tamaño mín.
de gota</translation>
    </message>
    <message>
        <source>(Increase with blurred print)</source>
        <translation>(aumentar si la impresión sale borrosa)</translation>
    </message>
    <message>
        <source>Autorotate on Roll Paper</source>
        <translation>Girar automáticamente en papel de rollo</translation>
    </message>
    <message>
        <source>      Roll Width</source>
        <translation>      Ancho del rollo</translation>
    </message>
    <message>
        <source>cm</source>
        <translation>cm</translation>
    </message>
    <message>
        <source>Print Length Correction</source>
        <translation>Corrección de longitud</translation>
    </message>
    <message>
        <source>%</source>
        <translation>%</translation>
    </message>
    <message>
        <source>Page Width Correction</source>
        <translation>Corrección de ancho</translation>
    </message>
    <message>
        <source>Option0</source>
        <translation>Option0</translation>
    </message>
    <message>
        <source>Option1</source>
        <translation>Option1</translation>
    </message>
    <message>
        <source>Option2</source>
        <translation>Option2</translation>
    </message>
    <message>
        <source>Option3</source>
        <translation>Option3</translation>
    </message>
    <message>
        <source>Option4</source>
        <translation>Option4</translation>
    </message>
    <message>
        <source>Option5</source>
        <translation>Option5</translation>
    </message>
    <message>
        <source>Option6</source>
        <translation>Option6</translation>
    </message>
    <message>
        <source>Option7</source>
        <translation>Option7</translation>
    </message>
    <message>
        <source>Option8</source>
        <translation>Option8</translation>
    </message>
    <message>
        <source>Option9</source>
        <translation>Option9</translation>
    </message>
    <message>
        <source>Option10</source>
        <translation>Option10</translation>
    </message>
    <message>
        <source>Option11</source>
        <translation>Option11</translation>
    </message>
    <message>
        <source>Option12</source>
        <translation>Option12</translation>
    </message>
    <message>
        <source>Option13</source>
        <translation>Option13</translation>
    </message>
    <message>
        <source>Option14</source>
        <translation>Option14</translation>
    </message>
    <message>
        <source>Option15</source>
        <translation>Option15</translation>
    </message>
    <message>
        <source>Option16</source>
        <translation>Option16</translation>
    </message>
    <message>
        <source>Option17</source>
        <translation>Option17</translation>
    </message>
    <message>
        <source>Option18</source>
        <translation>Option18</translation>
    </message>
    <message>
        <source>Option19</source>
        <translation>Option19</translation>
    </message>
    <message>
        <source>Option20</source>
        <translation>Option20</translation>
    </message>
    <message>
        <source>Mode:</source>
        <translation>Modo:</translation>
    </message>
    <message>
        <source>White Intensity (bright colors)</source>
        <translation>Intensidad del blanco (colores claros)</translation>
    </message>
    <message>
        <source>White Intensity (dark colors)</source>
        <translation>Intensidad del blanco (colores oscuros)</translation>
    </message>
    <message>
        <source>White Threshold</source>
        <translation>Umbral del blanco</translation>
    </message>
    <message>
        <source>Grow / Shrink White Layer (1/10 mm)</source>
        <translation>Ampliar / reducir la capa blanca (1/10 mm)</translation>
    </message>
    <message>
        <source>shrink</source>
        <translation>reducir</translation>
    </message>
    <message>
        <source>grow</source>
        <translation>ampliar</translation>
    </message>
    <message>
        <source>White on top</source>
        <translation>Blanco encima</translation>
    </message>
    <message>
        <source>Cartridges with white ink:</source>
        <translation>Cartuchos con tinta blanca:</translation>
    </message>
    <message>
        <source>Intent:</source>
        <translation>Propósito:</translation>
    </message>
    <message>
        <source>Colorspace:</source>
        <translation>Espacio color:</translation>
    </message>
    <message>
        <source>automatic selection</source>
        <translation>Automática</translation>
    </message>
    <message>
        <source>Ref.Light:</source>
        <translation>Iluminante:</translation>
    </message>
    <message>
        <source>DTP Std.</source>
        <translation>Estándar DTP</translation>
    </message>
    <message>
        <source>D80</source>
        <translation>D80</translation>
    </message>
    <message>
        <source>Gamut:</source>
        <translation>Gama:</translation>
    </message>
    <message>
        <source>Shadows:</source>
        <translation>Sombras:</translation>
    </message>
    <message>
        <source>dark</source>
        <translation>oscuro</translation>
    </message>
    <message>
        <source>bright</source>
        <translation>claro</translation>
    </message>
    <message>
        <source>Quality:</source>
        <translation>Calidad:</translation>
    </message>
    <message>
        <source>Media Type:</source>
        <translation>Tipo de papel:</translation>
    </message>
    <message>
        <source>Raster:</source>
        <translation>Trama:</translation>
    </message>
    <message>
        <source>Module:</source>
        <translation>Módulo:</translation>
    </message>
    <message>
        <source>Brightness:</source>
        <translation>Brillo:</translation>
    </message>
    <message>
        <source>Contrast:</source>
        <translation>Contraste:</translation>
    </message>
    <message>
        <source>low</source>
        <translation>bajo</translation>
    </message>
    <message>
        <source>high</source>
        <translation>alto</translation>
    </message>
    <message>
        <source>Intensity:</source>
        <translation>Intensidad:</translation>
    </message>
    <message>
        <source>0%</source>
        <translation>0%</translation>
    </message>
    <message>
        <source>Individual Color Correction:</source>
        <translation>Corrección de color individual:</translation>
    </message>
    <message>
        <source>Black:</source>
        <translation>Negro:</translation>
    </message>
    <message>
        <source>UCR</source>
        <translation>UCR</translation>
    </message>
    <message>
        <source>MaxInk</source>
        <translation>Tinta máx.</translation>
    </message>
    <message>
        <source>Bright Inks Usage:</source>
        <translation>Uso de tintas claras:</translation>
    </message>
    <message>
        <source>Bright Magenta Usage:</source>
        <translation>Uso de magenta claro:</translation>
    </message>
    <message>
        <source>Color Balance:</source>
        <translation>Equilibrio de color:</translation>
    </message>
    <message>
        <source>yellow</source>
        <translation>amarillo</translation>
    </message>
    <message>
        <source>+0</source>
        <translation>+0</translation>
    </message>
    <message>
        <source>blue</source>
        <translation>azul</translation>
    </message>
    <message>
        <source>green</source>
        <translation>verde</translation>
    </message>
    <message>
        <source>red</source>
        <translation>rojo</translation>
    </message>
    <message>
        <source>Main</source>
        <translation>General</translation>
    </message>
    <message>
        <source>Color</source>
        <translation>Color</translation>
    </message>
    <message>
        <source>Color Balance</source>
        <translation>Equilibrio de color</translation>
    </message>
    <message>
        <source>Color Correction</source>
        <translation>Corrección de color</translation>
    </message>
    <message>
        <source>Ink</source>
        <translation>Tinta</translation>
    </message>
    <message>
        <source>Screen Printing</source>
        <translation>Serigrafía</translation>
    </message>
    <message>
        <source>DTF</source>
        <translation>DTF</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Opciones</translation>
    </message>
</context>
<context>
    <name>dialog_ECM_profiling</name>
    <message>
        <source>Dialog</source>
        <translation>Perfilado de la impresora</translation>
    </message>
    <message>
        <source>Printer Profiling</source>
        <translation>Perfilado de la impresora</translation>
    </message>
    <message>
        <source>Profile Printer</source>
        <translation>Perfilar la impresora</translation>
    </message>
    <message>
        <source>a) Farbchart für druckereigene Meßtechnik</source>
        <translation>a) Carta de color para el sistema de medición de la impresora</translation>
    </message>
    <message>
        <source>Chart drucken</source>
        <translation>Imprimir carta</translation>
    </message>
    <message>
        <source>Chart messen</source>
        <translation>Medir carta</translation>
    </message>
    <message>
        <source>drucken + messen</source>
        <translation>imprimir + medir</translation>
    </message>
    <message>
        <source>Zur Farbmessung des Druckers wird ein Farbchart gedruckt, der direkt im Anschluß oder später mit der Farbmeßtechnik des Druckers automatisch eingemessen wird. Aus den Meßwerten wird ein Farbprofil generiert. Die Größe des Charts beträgt mindestens DIN A3.
Wählen Sie bitte, ob der Chart nur gedruckt oder zusätzlich direkt eingemessen werden soll. Sie können den gedruckten Chart auch später separat messen.</source>
        <translation>Para medir el color de la impresora se imprime una carta de color que el sistema de medición de la impresora mide automáticamente, en seguida o más tarde. Con las mediciones se genera un perfil de color. La carta mide como mínimo A3.
Elija si la carta solo se imprime o si además se mide en seguida. También puede medir la carta impresa más tarde.</translation>
    </message>
    <message>
        <source>b) Farbchart für einen Profilierungsdienst</source>
        <translation>b) Carta de color para un servicio de perfilado</translation>
    </message>
    <message>
        <source>Der Morvaly-Profilierungsdienst erstellt das Farbprofil aus einem besonderen Farbchart im Format DIN A4, den Sie drucken und einsenden. Die Farbmeßtechnik des Druckers wird dabei nicht verwendet.</source>
        <translation>El servicio de perfilado de Morvaly crea el perfil de color a partir de una carta especial en formato A4 que usted imprime y envía. No se usa el sistema de medición de la impresora.</translation>
    </message>
    <message>
        <source>Color Accuracy</source>
        <translation>Precisión del color</translation>
    </message>
    <message>
        <source> Farbprofil verifizieren</source>
        <translation> Verificar el perfil de color</translation>
    </message>
    <message>
        <source>Testchart drucken</source>
        <translation>Imprimir carta de prueba</translation>
    </message>
    <message>
        <source>Testchart messen</source>
        <translation>Medir carta de prueba</translation>
    </message>
    <message>
        <source>Wie bei der Farbeinmessung wird zur Überprüfung der Farbgenauigkeit ein Farbchart gedruckt, jedoch unter Berücksichtigung der erfolgten Farbeinmessung.
Dieser Test-Chart wird nachgemessen und dabei die Qualität und Farbgenauigkeit beurteilt.
Die Mindestgröße des Papiers für den Chartdruck beträgt DIN A3.</source>
        <translation>Como en la medición del color, se imprime una carta para comprobar la precisión del color, esta vez teniendo en cuenta la medición realizada.
Esta carta de prueba se vuelve a medir para valorar la calidad y la precisión del color.
El papel de la carta debe medir como mínimo A3.</translation>
    </message>
</context>
<context>
    <name>dialog_changeFormat</name>
    <message>
        <source>Quillforge</source>
        <translation>Quillforge</translation>
    </message>
    <message>
        <source>The page format was changed. Please select how the objects on the pages shall be rearranged.</source>
        <translation>El formato de página ha cambiado. Elija cómo se reorganizarán los objetos de las páginas.</translation>
    </message>
    <message>
        <source>Do not rearrange objects</source>
        <translation>No reorganizar los objetos</translation>
    </message>
    <message>
        <source>Resize and reposition objects</source>
        <translation>Redimensionar y recolocar los objetos</translation>
    </message>
    <message>
        <source>Rebuild document from source pages</source>
        <translation>Reconstruir el documento a partir de las páginas de origen</translation>
    </message>
    <message>
        <source>New Custom Page Size:</source>
        <translation>Nuevo tamaño personalizado:</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>Ancho:</translation>
    </message>
    <message>
        <source>(up to 8.00 inches)</source>
        <translation>(hasta 8,00 pulgadas)</translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>Alto:</translation>
    </message>
    <message>
        <source>(up to 12.00 inches)</source>
        <translation>(hasta 12,00 pulgadas)</translation>
    </message>
    <message>
        <source>Minimum Borders:</source>
        <translation>Márgenes mínimos:</translation>
    </message>
    <message>
        <source>Left:</source>
        <translation>Izquierdo:</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>Etiqueta de texto</translation>
    </message>
    <message>
        <source>Right:</source>
        <translation>Derecho:</translation>
    </message>
    <message>
        <source>Top:</source>
        <translation>Superior:</translation>
    </message>
    <message>
        <source>Bottom:</source>
        <translation>Inferior:</translation>
    </message>
    <message>
        <source>Unit:</source>
        <translation>Unidad:</translation>
    </message>
    <message>
        <source>cm</source>
        <translation>cm</translation>
    </message>
    <message>
        <source>inch</source>
        <translation>pulgada</translation>
    </message>
</context>
<context>
    <name>dialog_loadPDF</name>
    <message>
        <source>Quillforge</source>
        <translation>Quillforge</translation>
    </message>
    <message>
        <source>Importing PDF file &apos;abcdef&apos;</source>
        <translation>Importando el archivo PDF &apos;abcdef&apos;</translation>
    </message>
    <message>
        <source>Please choose:</source>
        <translation>Elija:</translation>
    </message>
    <message>
        <source>Import pages</source>
        <translation>Importar páginas</translation>
    </message>
    <message>
        <source>to</source>
        <translation>a</translation>
    </message>
    <message>
        <source>Fit to document page size</source>
        <translation>Ajustar al tamaño de página del documento</translation>
    </message>
    <message>
        <source>Import size:</source>
        <translation>Tamaño de importación:</translation>
    </message>
    <message>
        <source>Keep original size</source>
        <translation>Mantener el tamaño original</translation>
    </message>
    <message>
        <source>Shrink to document page size</source>
        <translation>Reducir al tamaño de página del documento</translation>
    </message>
    <message>
        <source>Append pages to document</source>
        <translation>Añadir páginas al documento</translation>
    </message>
    <message>
        <source>Autorotate</source>
        <translation>Rotación automática</translation>
    </message>
</context>
<context>
    <name>dialog_screenicc</name>
    <message>
        <source>Setup Screen Color Profile</source>
        <translation>Configurar perfil de color de pantalla</translation>
    </message>
    <message>
        <source>Select or load a color profile for your display</source>
        <translation>Seleccione o cargue un perfil de color para su pantalla</translation>
    </message>
    <message>
        <source>(empty)</source>
        <translation>(vacío)</translation>
    </message>
    <message>
        <source>sRGB (standard)</source>
        <translation>sRGB (estándar)</translation>
    </message>
    <message>
        <source>Profile Info:</source>
        <translation>Información del perfil:</translation>
    </message>
    <message>
        <source> sRGB (standard display profile)</source>
        <translation> sRGB (perfil de pantalla estándar)</translation>
    </message>
</context>
<context>
    <name>inch</name>
    <message>
        <source>inch</source>
        <translation>pulgada</translation>
    </message>
</context>
<context>
    <name>inkframe</name>
    <message>
        <source>Black</source>
        <translation>Negro</translation>
    </message>
    <message>
        <source>Photo Black</source>
        <translation>Negro foto</translation>
    </message>
    <message>
        <source>Grey</source>
        <translation>Gris</translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation>Amarillo</translation>
    </message>
    <message>
        <source>Magenta</source>
        <translation>Magenta</translation>
    </message>
    <message>
        <source>Cyan</source>
        <translation>Cian</translation>
    </message>
    <message>
        <source>Light Magenta</source>
        <translation>Magenta claro</translation>
    </message>
    <message>
        <source>Light Cyan</source>
        <translation>Cian claro</translation>
    </message>
    <message>
        <source>Light Yellow</source>
        <translation>Amarillo claro</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Rojo</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Azul</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Verde</translation>
    </message>
    <message>
        <source>Optimizer</source>
        <translation>Optimizador</translation>
    </message>
    <message>
        <source>Light Grey</source>
        <translation>Gris claro</translation>
    </message>
    <message>
        <source>Orange</source>
        <translation>Naranja</translation>
    </message>
    <message>
        <source>Violet</source>
        <translation>Violeta</translation>
    </message>
    <message>
        <source>Pigment Black</source>
        <translation>Negro pigmentado</translation>
    </message>
    <message>
        <source>Matte Black</source>
        <translation>Negro mate</translation>
    </message>
    <message>
        <source>Glossy Black</source>
        <translation>Negro brillante</translation>
    </message>
</context>
<context>
    <name>layoutWizard</name>
    <message>
        <source>Quillforge</source>
        <translation>Quillforge</translation>
    </message>
    <message>
        <source>Layout Thumbnails</source>
        <translation>Disponer en miniaturas</translation>
    </message>
    <message>
        <source>Layout images as thumbnails with n columns on page</source>
        <translation>Disponer las imágenes como miniaturas en n columnas por página</translation>
    </message>
    <message>
        <source>cm</source>
        <translation>cm</translation>
    </message>
    <message>
        <source>Columns</source>
        <translation>Columnas</translation>
    </message>
    <message>
        <source>Margin</source>
        <translation>Margen</translation>
    </message>
    <message>
        <source>Layout with Size</source>
        <translation>Disponer con tamaño fijo</translation>
    </message>
    <message>
        <source>Presets:</source>
        <translation>Predefinidos:</translation>
    </message>
    <message>
        <source>p9 x 13</source>
        <translation>p9 x 13</translation>
    </message>
    <message>
        <source>p10 x 15</source>
        <translation>p10 x 15</translation>
    </message>
    <message>
        <source>4 x 3</source>
        <translation>4 x 3</translation>
    </message>
    <message>
        <source>PushButton</source>
        <translation>PushButton</translation>
    </message>
    <message>
        <source>Save to selected Preset</source>
        <translation>Guardar en el predefinido elegido</translation>
    </message>
    <message>
        <source>Image size:</source>
        <translation>Tamaño de imagen:</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>Ancho:</translation>
    </message>
    <message>
        <source>cm   </source>
        <translation>cm   </translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>Alto:</translation>
    </message>
    <message>
        <source> Maximum printable size is 123,0 x 123,0 cm</source>
        <translation> Tamaño máximo imprimible: 123,0 x 123,0 cm</translation>
    </message>
    <message>
        <source>Layout options:</source>
        <translation>Opciones de disposición:</translation>
    </message>
    <message>
        <source>crop to fit</source>
        <translation>recortar para ajustar</translation>
    </message>
    <message>
        <source>rotate to fit</source>
        <translation>girar para ajustar</translation>
    </message>
    <message>
        <source>Margins:</source>
        <translation>Márgenes:</translation>
    </message>
</context>
<context>
    <name>myIOCommand</name>
    <message>
        <source>cancelling...</source>
        <translation>Cancelando...</translation>
    </message>
</context>
<context>
    <name>newProfileDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Nuevo perfil</translation>
    </message>
    <message>
        <source>&lt;b&gt;Create new profile&lt;/b&gt;</source>
        <translation>&lt;b&gt;Crear un perfil nuevo&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Profile base settings:</source>
        <translation>Ajustes básicos del perfil:</translation>
    </message>
    <message>
        <source>Cartridge:</source>
        <translation>Cartucho:</translation>
    </message>
    <message>
        <source>Type of Paper:</source>
        <translation>Tipo de papel:</translation>
    </message>
    <message>
        <source>Print Quality:</source>
        <translation>Calidad de impresión:</translation>
    </message>
    <message>
        <source>Select print settings like media type and print quality
Switch color management off in the printer settings:
Epson drivers: Color Management &quot;Off (No Color Adjustment)&quot;
Canon drivers: Color Mode &quot;None&quot;</source>
        <translation>Elija los ajustes de impresión, como el tipo de papel y la calidad.
Desactive la gestión del color en los ajustes de la impresora:
Controladores Epson: gestión del color «Desactivado (sin ajuste de color)»
Controladores Canon: modo de color «Ninguno»</translation>
    </message>
    <message>
        <source>Printer Settings</source>
        <translation>Ajustes de la impresora</translation>
    </message>
    <message>
        <source>ICM Method:</source>
        <translation>Método ICM:</translation>
    </message>
    <message>
        <source>Borderless:</source>
        <translation>Sin bordes:</translation>
    </message>
    <message>
        <source>Paper Size:</source>
        <translation>Tamaño del papel:</translation>
    </message>
    <message>
        <source>Input Bin:</source>
        <translation>Origen del papel:</translation>
    </message>
    <message>
        <source>Set ink saturation limit:</source>
        <translation>Fijar el límite de tinta:</translation>
    </message>
    <message>
        <source>To determine the maximum ink saturation for this paper print the ink limit test row with increasing ink saturation and choose the most saturated field without ink bleeding.</source>
        <translation>Para determinar la saturación de tinta máxima de este papel, imprima la fila de prueba con saturación creciente y elija el campo más saturado en el que la tinta no se corra.</translation>
    </message>
    <message>
        <source>Print ink limit test row</source>
        <translation>Imprimir fila de prueba de límite de tinta</translation>
    </message>
    <message>
        <source>Set ink saturation limit to:</source>
        <translation>Fijar el límite de tinta en:</translation>
    </message>
    <message>
        <source>Enter fields for new color profile</source>
        <translation>Datos del nuevo perfil de color</translation>
    </message>
    <message>
        <source>Please enter the following fields to identify your unique profile:</source>
        <translation>Rellene los campos siguientes para identificar su perfil:</translation>
    </message>
    <message>
        <source>New profile name:</source>
        <translation>Nombre del nuevo perfil:</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>Nombre de usuario:</translation>
    </message>
    <message>
        <source>Paper manufacturer:</source>
        <translation>Fabricante del papel:</translation>
    </message>
    <message>
        <source>Paper product name:</source>
        <translation>Nombre del papel:</translation>
    </message>
    <message>
        <source>Ink manufacturer:</source>
        <translation>Fabricante de la tinta:</translation>
    </message>
    <message>
        <source>Ink product name:</source>
        <translation>Nombre de la tinta:</translation>
    </message>
    <message>
        <source>New Profile - Base data</source>
        <translation>Nuevo perfil – datos básicos</translation>
    </message>
    <message>
        <source>Please check your profile data:</source>
        <translation>Compruebe los datos del perfil:</translation>
    </message>
    <message>
        <source>my profile</source>
        <translation>mi perfil</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>Etiqueta de texto</translation>
    </message>
    <message>
        <source>Ink saturation limit:</source>
        <translation>Límite de tinta:</translation>
    </message>
    <message>
        <source>Paper class:</source>
        <translation>Clase de papel:</translation>
    </message>
    <message>
        <source>Print quality:</source>
        <translation>Calidad de impresión:</translation>
    </message>
    <message>
        <source>&lt;b&gt;Please note:&lt;/b&gt; You can reuse the sheet where the ink limit row was printed for printing a color chart - insert it upside down to print on the blank part.</source>
        <translation>&lt;b&gt;Nota:&lt;/b&gt; puede reutilizar la hoja de la fila de prueba para imprimir una carta de color; introdúzcala girada para imprimir en la parte en blanco.</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Ayuda</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Atrás</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Siguiente</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
</context>
<context>
    <name>new_preset</name>
    <message>
        <source>Quillforge</source>
        <translation>Quillforge</translation>
    </message>
    <message>
        <source>Enter name for new preset:</source>
        <translation>Introduzca el nombre del nuevo preajuste:</translation>
    </message>
</context>
<context>
    <name>new_profile_wizard</name>
    <message>
        <source>Error: the new profile could not be created (%1: %2)</source>
        <translation>Error: no se pudo crear el perfil nuevo (%1: %2)</translation>
    </message>
</context>
<context>
    <name>printChart</name>
    <message>
        <source>Dialog</source>
        <translation>Imprimir carta de color</translation>
    </message>
    <message>
        <source>Profil-Farbchart drucken NAME</source>
        <translation>Imprimir carta de color del perfil NAME</translation>
    </message>
    <message>
        <source>Printer:</source>
        <translation>Impresora:</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>Etiqueta de texto</translation>
    </message>
    <message>
        <source>Paper Type:</source>
        <translation>Tipo de papel:</translation>
    </message>
    <message>
        <source>Quality:</source>
        <translation>Calidad:</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>Nombre de usuario:</translation>
    </message>
    <message>
        <source>Email:</source>
        <translation>Correo electrónico:</translation>
    </message>
    <message>
        <source>Ordernr:</source>
        <translation>N.º de pedido:</translation>
    </message>
    <message>
        <source>Papierzufuhr:</source>
        <translation>Origen del papel:</translation>
    </message>
    <message>
        <source>Chart-Type:</source>
        <translation>Tipo de carta:</translation>
    </message>
    <message>
        <source>Proof/Corvex Profile
(hohe Genauigkeit - geringere Flexibilität)</source>
        <translation>Perfil de prueba/Corvex
(alta precisión - menos flexibilidad)</translation>
    </message>
    <message>
        <source>Universal-Profile
(alle Regelmöglichkeiten)</source>
        <translation>Perfil universal
(todos los ajustes posibles)</translation>
    </message>
    <message>
        <source>Schwarzweißfoto-Profil
(Farbchart optimiert für Graustufendruck)</source>
        <translation>Perfil de foto en blanco y negro
(carta optimizada para impresión en escala de grises)</translation>
    </message>
    <message>
        <source>Linearization Chart (experimental)</source>
        <translation>Carta de linealización (experimental)</translation>
    </message>
    <message>
        <source>print chart</source>
        <translation>imprimir carta</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>cancelar</translation>
    </message>
</context>
<context>
    <name>printer_selection</name>
    <message>
        <source>Quillforge</source>
        <translation>Quillforge</translation>
    </message>
    <message>
        <source>Quillforge Composer</source>
        <translation>Quillforge Composer</translation>
    </message>
    <message>
        <source>Please select a print queue and paper size for your print job:</source>
        <translation>Elija una cola de impresión y un tamaño de papel para su trabajo:</translation>
    </message>
    <message>
        <source>Print queue:</source>
        <translation>Cola de impresión:</translation>
    </message>
    <message>
        <source>Start with paper size:</source>
        <translation>Empezar con el tamaño:</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>Ancho:</translation>
    </message>
    <message>
        <source>(up to 8.00 inches)</source>
        <translation>(hasta 8,00 pulgadas)</translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>Alto:</translation>
    </message>
    <message>
        <source>(up to 12.00 inches)</source>
        <translation>(hasta 12,00 pulgadas)</translation>
    </message>
</context>
<context>
    <name>printmonitor</name>
    <message>
        <source>Quillforge</source>
        <translation>Quillforge</translation>
    </message>
    <message>
        <source>Printer name:</source>
        <translation>Impresora:</translation>
    </message>
    <message>
        <source>Printing Page: -/-</source>
        <translation>Imprimiendo página: -/-</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>Estado:</translation>
    </message>
    <message>
        <source> Open Spooler Window </source>
        <translation> Abrir la cola de impresión </translation>
    </message>
    <message>
        <source>  Cancel Print Job  </source>
        <translation>  Cancelar impresión  </translation>
    </message>
    <message>
        <source>Printer supply levels</source>
        <translation>Niveles de consumibles</translation>
    </message>
    <message>
        <source>Close Print Progress Window</source>
        <translation>Cerrar ventana de progreso</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>En pausa</translation>
    </message>
    <message>
        <source>Deleting</source>
        <translation>Eliminando</translation>
    </message>
    <message>
        <source>Paper jam</source>
        <translation>Atasco de papel</translation>
    </message>
    <message>
        <source>Out of paper</source>
        <translation>Sin papel</translation>
    </message>
    <message>
        <source>Cover open</source>
        <translation>Tapa abierta</translation>
    </message>
    <message>
        <source>Manual feed expected</source>
        <translation>Se espera alimentación manual</translation>
    </message>
    <message>
        <source>Supplies low</source>
        <translation>Consumibles bajos</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>En espera</translation>
    </message>
    <message>
        <source>Printing</source>
        <translation>Imprimiendo</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>Sin conexión</translation>
    </message>
    <message>
        <source>Printing finished</source>
        <translation>Impresión terminada</translation>
    </message>
    <message>
        <source>Job deleted</source>
        <translation>Trabajo eliminado</translation>
    </message>
    <message>
        <source>Completed</source>
        <translation>Completado</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>Cancelado</translation>
    </message>
    <message>
        <source>Processing</source>
        <translation>Procesando</translation>
    </message>
    <message>
        <source>Spooling page %1/%2</source>
        <translation>Enviando página %1/%2</translation>
    </message>
    <message>
        <source>ERROR: printing failed!</source>
        <translation>ERROR: ¡la impresión ha fallado!</translation>
    </message>
    <message>
        <source>Preparing to print</source>
        <translation>Preparando la impresión</translation>
    </message>
    <message>
        <source>Job: &apos;</source>
        <translation>Trabajo: &apos;</translation>
    </message>
    <message>
        <source>Quillforge Composer</source>
        <translation>Quillforge Composer</translation>
    </message>
    <message>
        <source>Do you really want to cancel the print job?</source>
        <translation>¿Seguro que desea cancelar el trabajo de impresión?</translation>
    </message>
    <message>
        <source>Quillforge Print Job Preview</source>
        <translation>Vista previa de impresión de Quillforge</translation>
    </message>
    <message>
        <source>The document has not yet been completely sent to the spooler - do you want to cancel the print job?</source>
        <translation>El documento aún no se ha enviado por completo a la cola – ¿desea cancelar el trabajo de impresión?</translation>
    </message>
</context>
<context>
    <name>profile_charts</name>
    <message>
        <source>Printing color chart completed
</source>
        <translation>Impresión de la carta de color terminada
</translation>
    </message>
    <message>
        <source>Error!
The color chart could not be scanned!
If the Chart looks correct, please try to scan it again.</source>
        <translation>¡Error!
¡No se pudo leer la carta de color!
Si la carta parece correcta, vuelva a leerla.</translation>
    </message>
    <message>
        <source>Error: printing failed - wrong settings?</source>
        <translation>Error: la impresión ha fallado - ¿ajustes incorrectos?</translation>
    </message>
    <message>
        <source>Error when scanning! (paper jam, bad paper,.. ?)</source>
        <translation>¡Error al leer! (¿atasco de papel, papel inadecuado...?)</translation>
    </message>
    <message>
        <source>Error: communication to printer failed</source>
        <translation>Error: ha fallado la comunicación con la impresora</translation>
    </message>
    <message>
        <source>Error: procedure was cancelled</source>
        <translation>Error: se canceló el proceso</translation>
    </message>
    <message>
        <source>Internal error!</source>
        <translation>¡Error interno!</translation>
    </message>
    <message>
        <source>Error: communication protocol failure</source>
        <translation>Error: fallo del protocolo de comunicación</translation>
    </message>
    <message>
        <source>Error: no connection to printer</source>
        <translation>Error: no hay conexión con la impresora</translation>
    </message>
    <message>
        <source>Error: could not connect to printer via USB port</source>
        <translation>Error: no se pudo conectar con la impresora por USB</translation>
    </message>
    <message>
        <source>Error: procedure was cancelled!</source>
        <translation>Error: ¡se canceló el proceso!</translation>
    </message>
    <message>
        <source>Error: unknown (%1)</source>
        <translation>Error: desconocido (%1)</translation>
    </message>
    <message>
        <source>Error: the measured data could not be loaded into the profile (%1)</source>
        <translation>Error: no se pudieron cargar las mediciones en el perfil (%1)</translation>
    </message>
    <message>
        <source>The Chart was measured successfully and a profile was created.
Do you want to save a copy of the profile?</source>
        <translation>La carta se ha medido correctamente y se ha creado un perfil.
¿Desea guardar una copia del perfil?</translation>
    </message>
    <message>
        <source>Save profile copy</source>
        <translation>Guardar copia</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>The evaluation chart was measured successfully and a report was created.
Do you want to save a copy of the report?</source>
        <translation>La carta de evaluación se ha medido correctamente y se ha creado un informe.
¿Desea guardar una copia del informe?</translation>
    </message>
    <message>
        <source>Save+view report</source>
        <translation>Guardar + ver</translation>
    </message>
    <message>
        <source>View only</source>
        <translation>Solo ver</translation>
    </message>
    <message>
        <source>Save Profile</source>
        <translation>Guardar perfil</translation>
    </message>
    <message>
        <source>Files (*.html)</source>
        <translation>Archivos (*.html)</translation>
    </message>
    <message>
        <source>The Chart data could not be saved to the selected destination.
Do you want to retry with a different location?</source>
        <translation>No se pudieron guardar los datos de la carta en el destino elegido.
¿Desea intentarlo de nuevo en otra ubicación?</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Reintentar</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
</context>
<context>
    <name>progress</name>
    <message>
        <source>Progress Window</source>
        <translation>Progreso</translation>
    </message>
    <message>
        <source>Print Saturation test bar</source>
        <translation>Imprimiendo barra de prueba de saturación</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>Etiqueta de texto</translation>
    </message>
    <message>
        <source>24%</source>
        <translation>24%</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
</context>
<context>
    <name>screentestpage</name>
    <message>
        <source>Dialog</source>
        <translation>Página de prueba de serigrafía</translation>
    </message>
    <message>
        <source>Screen Printing Test Page</source>
        <translation>Página de prueba de serigrafía</translation>
    </message>
    <message>
        <source>Test Page Type</source>
        <translation>Tipo de página de prueba</translation>
    </message>
    <message>
        <source>Ink Saturation</source>
        <translation>Saturación de tinta</translation>
    </message>
    <message>
        <source>Calibration</source>
        <translation>Calibración</translation>
    </message>
    <message>
        <source>Screen Printing Settings</source>
        <translation>Ajustes de serigrafía</translation>
    </message>
    <message>
        <source>Media Type</source>
        <translation>Tipo de papel</translation>
    </message>
    <message>
        <source>Print Quality</source>
        <translation>Calidad de impresión</translation>
    </message>
    <message>
        <source>Multi Black Cartridges</source>
        <translation>Varios cartuchos negros</translation>
    </message>
    <message>
        <source>01</source>
        <translation>01</translation>
    </message>
    <message>
        <source>02</source>
        <translation>02</translation>
    </message>
    <message>
        <source>03</source>
        <translation>03</translation>
    </message>
    <message>
        <source>04</source>
        <translation>04</translation>
    </message>
    <message>
        <source>05</source>
        <translation>05</translation>
    </message>
    <message>
        <source>06</source>
        <translation>06</translation>
    </message>
    <message>
        <source>07</source>
        <translation>07</translation>
    </message>
    <message>
        <source>08</source>
        <translation>08</translation>
    </message>
    <message>
        <source>09</source>
        <translation>09</translation>
    </message>
    <message>
        <source>10</source>
        <translation>10</translation>
    </message>
    <message>
        <source>11</source>
        <translation>11</translation>
    </message>
    <message>
        <source>12</source>
        <translation>12</translation>
    </message>
    <message>
        <source>LPI</source>
        <translation>LPI</translation>
    </message>
    <message>
        <source>Angle</source>
        <translation>Ángulo</translation>
    </message>
    <message>
        <source>Shape</source>
        <translation>Forma del punto</translation>
    </message>
    <message>
        <source>Test Page Options</source>
        <translation>Opciones de la página de prueba</translation>
    </message>
    <message>
        <source>Maximum Ink Saturation</source>
        <translation>Saturación de tinta máxima</translation>
    </message>
    <message>
        <source>Comparison Screen LPI</source>
        <translation>Trama de comparación (lpi)</translation>
    </message>
    <message>
        <source>Paper Source</source>
        <translation>Origen del papel</translation>
    </message>
    <message>
        <source>Not Used 1</source>
        <translation>Sin uso 1</translation>
    </message>
    <message>
        <source>Not Used 2</source>
        <translation>Sin uso 2</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Ayuda</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Atrás</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Siguiente</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
</context>
<context>
    <name>screentestpage_class</name>
    <message>
        <source>Creating Test Page</source>
        <translation>Creando página de prueba</translation>
    </message>
    <message>
        <source>Error: procedure was cancelled</source>
        <translation>Error: se canceló el proceso</translation>
    </message>
    <message>
        <source>Error: process execution failed</source>
        <translation>Error: ha fallado la ejecución</translation>
    </message>
</context>
<context>
    <name>settings_file</name>
    <message>
        <source>The settings could not be saved.</source>
        <translation>No se pudieron guardar los ajustes.</translation>
    </message>
    <message>
        <source>The file %1 was kept as it was.</source>
        <translation>El archivo %1 se ha dejado sin cambios.</translation>
    </message>
</context>
<context>
    <name>worker</name>
    <message>
        <source>Could not load pdf document</source>
        <translation>No se pudo cargar el documento PDF</translation>
    </message>
    <message>
        <source>Could not load image</source>
        <translation>No se pudo cargar la imagen</translation>
    </message>
    <message>
        <source>Image file format is not supported</source>
        <translation>El formato de imagen no es compatible</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
</context>
</TS>
