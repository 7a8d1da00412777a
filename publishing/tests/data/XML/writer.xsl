<?xml version="1.0"?>
<!-- A stylesheet that tries to write a file of its own. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:exsl="http://exslt.org/common" extension-element-prefixes="exsl">
  <xsl:template match="/">
    <exsl:document href="/tmp/markvale-stylesheet-wrote-this.txt" method="text">written</exsl:document>
    <xsl:text>main output</xsl:text>
  </xsl:template>
</xsl:stylesheet>
